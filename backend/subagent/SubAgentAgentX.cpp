#include "SubAgentAgentX.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <sys/select.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "Deadline.h"
#include "LocalBuffer.h"
#include "Log.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentAgentX";

// Set when the master agent refused the registration of the object: Net-SNMP
// reports that only through its log ("registering pdu failed"), so the
// sub-agent watches its log messages for it. A refused sub-agent would run on
// without receiving a request, while another sub-agent serves the object.
std::atomic<bool> gRegistrationRefused{false};

int sWatchNetsnmpLog(int, int, void* apServerArg, void*) {
  snmp_log_message const* lpMessage = static_cast<snmp_log_message const*>(apServerArg);
  if (lpMessage != 0 && lpMessage->msg != 0 && std::strstr(lpMessage->msg, "registering pdu failed") != 0)
    gRegistrationRefused.store(true);
  return 0;
}

void sThrowIfRefused(char const* acpMethod) {
  if (!gRegistrationRefused.load()) return;
  VQ_LOG(VQLL_Error, "-E-", acpMethod, cFile,
         "The master agent refused the registration of the object: another sub-agent serves it; stopping");
  throw VQCRegisterFailedEx("The master agent refused the registration of the object", VQEC_Exists);
}

int sSetError(netsnmp_agent_request_info* apReqinfo, netsnmp_request_info* apRequests, int acStatus) {
  VQ_LOG(VQLL_Notice, "-N-", "NetsnmpMibHandler", cFile, "Setting the error %d", acStatus);
  netsnmp_set_request_error(apReqinfo, apRequests, acStatus);
  return acStatus;
}

// Copies a Net-SNMP OID into the sub-agent's form; false when it is too long.
bool sCopyOid(netsnmp_variable_list const* apVar, VQSSnmpOid& arOid) {
  if (apVar->name_length > VQSSnmpOid::cMaxLength) return false;
  arOid.length = apVar->name_length;
  for (size_t i = 0; i < apVar->name_length; ++i) arOid.oid[i] = apVar->name[i];
  return true;
}

// Every varbind of the SET is looked at: each must be an octet string, and a
// SET carries one request only, so a second varbind on the object is refused
// (badValue) rather than passed over unchecked.
int sHandleSetReserve1(netsnmp_agent_request_info* apReqinfo, netsnmp_request_info* apRequests) {
  VQ_TRACE("NetsnmpMibHandler", cFile, "Got a Snmp SetReserve1 request");
  VQ_TRACE("NetsnmpMibHandler", cFile, "Going to check whether received data is OCTET_STR");
  unsigned int lCount = 0;
  for (netsnmp_request_info* lpRequest = apRequests; lpRequest != 0; lpRequest = lpRequest->next) {
    if (lpRequest->requestvb == 0) continue;
    ++lCount;
    int const lResult = netsnmp_check_vb_type(lpRequest->requestvb, ASN_OCTET_STR);
    if (lResult != 0) {
      VQ_LOG(VQLL_Notice, "-N-", "NetsnmpMibHandler", cFile, "Received data is not Octet Str");
      netsnmp_set_request_error(apReqinfo, lpRequest, lResult);
      return lResult;
    }
    if (lCount > 1) {
      VQ_LOG(VQLL_Notice, "-N-", "NetsnmpMibHandler", cFile, "Refusing a SET that carries more than one request");
      return sSetError(apReqinfo, lpRequest, SNMP_ERR_BADVALUE);
    }
  }
  VQ_TRACE("NetsnmpMibHandler", cFile, "Serviced SetReserve1 request");
  return 0;
}

int sHandleSetReserve2(VQCSubAgent* apSubAgent, netsnmp_agent_request_info* apReqinfo,
                       netsnmp_request_info* apRequests) {
  netsnmp_variable_list* lpVar = apRequests->requestvb;
  VQ_TRACE("NetsnmpMibHandler", cFile, "Got a Snmp SetReserve2 request");
  VQ_TRACE("NetsnmpMibHandler", cFile, "Converting library specific oid to Subagent Specific oid");
  VQSSnmpOid lOid;
  if (!sCopyOid(lpVar, lOid)) return sSetError(apReqinfo, apRequests, SNMP_ERR_NOSUCHNAME);
  VQ_LOG(VQLL_Trace, "-T-", "NetsnmpMibHandler", cFile, "Calling AgentX to handle received data (%u bytes)",
         static_cast<unsigned int>(lpVar->val_len));
  // The value's bytes stay Net-SNMP's; the buffer only refers to them for the
  // time of this call.
  static unsigned char const lcNoBytes[1] = {0};
  unsigned char const* lpBytes = lpVar->val.string != 0 ? lpVar->val.string : lcNoBytes;
  unsigned int const lLength = lpVar->val_len > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<unsigned int>(lpVar->val_len);
  VQCPointer<VQCBuffer> lData(new (std::nothrow) VQCLocalBuffer(lpBytes, lLength));
  int const lResult = apSubAgent->handleSet(lOid, lData);
  if (lResult != 0) return sSetError(apReqinfo, apRequests, lResult);
  VQ_TRACE("NetsnmpMibHandler", cFile, "Serviced SetReserve2 request");
  return 0;
}

int sHandleGetNext(VQCSubAgent* apSubAgent, netsnmp_agent_request_info* apReqinfo, netsnmp_request_info* apRequests) {
  netsnmp_variable_list* lpVar = apRequests->requestvb;
  VQ_TRACE("NetsnmpMibHandler", cFile, "Got a Snmp GetNext request");
  VQ_TRACE("NetsnmpMibHandler", cFile, "Converting the oid to Subagent format .ie. SnmpOid");
  VQSSnmpOid lOid;
  if (!sCopyOid(lpVar, lOid)) return sSetError(apReqinfo, apRequests, SNMP_ERR_NOSUCHNAME);
  VQCPointer<VQCBuffer> lResponse;
  unsigned int lLength = 0;
  VQSSnmpOid lNextOid;
  lNextOid.length = 0;
  VQ_TRACE("NetsnmpMibHandler", cFile, "Calling handleGetNext");
  int const lResult = apSubAgent->handleGetNext(lOid, lResponse, lLength, lNextOid);
  if (lResult != 0) return sSetError(apReqinfo, apRequests, lResult);

  VQ_TRACE("NetsnmpMibHandler", cFile, "Set the new oid, data in the response packet");
  oid lName[VQSSnmpOid::cMaxLength];
  for (unsigned long long i = 0; i < lNextOid.length; ++i) lName[i] = static_cast<oid>(lNextOid.oid[i]);
  snmp_set_var_objid(lpVar, lName, static_cast<size_t>(lNextOid.length));
  // An empty answer carries no bytes: the response is not looked at.
  if (lLength == 0 || !(lResponse != 0)) {
    snmp_set_var_typed_value(lpVar, ASN_OCTET_STR, static_cast<u_char const*>(0), 0);
  } else {
    VQCBuffer const& lrResponse = *lResponse;
    unsigned int const lSend = lLength < lrResponse.getLength() ? lLength : lrResponse.getLength();
    snmp_set_var_typed_value(lpVar, ASN_OCTET_STR, static_cast<unsigned char const*>(lrResponse), lSend);
  }
  VQ_TRACE("NetsnmpMibHandler", cFile, "Serviced a GetNext request");
  return 0;
}
}  // namespace

// The Net-SNMP handler of the registration. Only the first request of the
// list is served. It never lets an exception reach Net-SNMP.
extern "C" int NetsnmpMibHandler(netsnmp_mib_handler* apHandler, netsnmp_handler_registration* apRegistration,
                                 netsnmp_agent_request_info* apReqinfo, netsnmp_request_info* apRequests) {
  VQ_TRACE("NetsnmpMibHandler", cFile, "Entered NetsnmpMibHandler");
  try {
    VQCSubAgent* lpSubAgent = 0;
    getSubAgentObject(lpSubAgent);
    if (lpSubAgent == 0 || apRequests == 0 || apRequests->requestvb == 0) return SNMP_ERR_GENERR;
    switch (apReqinfo->mode) {
      case MODE_SET_RESERVE1:
        return sHandleSetReserve1(apReqinfo, apRequests);
      case MODE_SET_RESERVE2:
        return sHandleSetReserve2(lpSubAgent, apReqinfo, apRequests);
      case MODE_SET_ACTION:
      case MODE_SET_COMMIT:
      case MODE_SET_FREE:
      case MODE_SET_UNDO:
      case MODE_GET:
        VQ_LOG(VQLL_Warning, "-W-", "NetsnmpMibHandler", cFile, "Ignored snmp request type <%u>",
               static_cast<unsigned int>(apReqinfo->mode));
        return 0;
      case MODE_GETNEXT:
        return sHandleGetNext(lpSubAgent, apReqinfo, apRequests);
      default:
        VQ_LOG(VQLL_Error, "-E-", "NetsnmpMibHandler", cFile, "Invalid snmp request of type %u arrived",
               static_cast<unsigned int>(apReqinfo->mode));
        return SNMP_ERR_GENERR;
    }
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Error, "-E-", "NetsnmpMibHandler", cFile, "Handling the request failed: %s", e.what());
    return SNMP_ERR_GENERR;
  } catch (...) {
    VQ_LOG(VQLL_Error, "-E-", "NetsnmpMibHandler", cFile, "Handling the request failed");
    return SNMP_ERR_GENERR;
  }
}

VQCSubAgentAgentX::VQCSubAgentAgentX(VQCString const& acrName, VQCSubAgentHost* apSystem)
    : VQCSubAgent(acrName, apSystem), mExitRequested(false) {
  VQ_TRACE("VQCSubAgentAgentX", cFile, "Entered");
  VQ_TRACE("VQCSubAgentAgentX", cFile, "Left");
}

VQCSubAgentAgentX::~VQCSubAgentAgentX() {
  VQ_TRACE("~VQCSubAgentAgentX", cFile, "Entered");
  VQ_TRACE("~VQCSubAgentAgentX", cFile, "Left");
}

void VQCSubAgentAgentX::close() {
  VQ_TRACE("close", cFile, "Entered");
  VQ_LOG(VQLL_Notice, "-N-", "close", cFile, "Going to terminate AgentX subagent");
  VQ_TRACE("close", cFile, "Left");
}

void VQCSubAgentAgentX::init() {
  VQ_TRACE("init", cFile, "Enabling to direct log to stderr for net-snmp");
  snmp_enable_stderrlog();
  gRegistrationRefused.store(false);
  snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, sWatchNetsnmpLog, 0);
  snmp_enable_calllog();
  VQ_TRACE("init", cFile, "Marking ourselves as an agent, and not master");
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  // Alarms (the AgentX ping that finds a restarted master) run from the agent
  // loop rather than from SIGALRM, which would hit any thread of the daemon.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, cDefaultPingIntervalSeconds);
  // The agent loop runs on the listener thread (snmpListen), not here.
  VQ_TRACE("init", cFile, "Going to start agent daemon");
  VQ_TRACE("init", cFile, "Going to initialize snmp agent");
  init_agent(mName.get());
  VQ_TRACE("init", cFile, "Going to register mib handlers (registered by subagent)");
  registerMibHandlers();
  VQ_TRACE("init", cFile, "Going to initialize snmp");
  init_snmp(mName.get());
  // The registration is sent when the session to the master opens, within
  // init_snmp; it is sent again whenever the session is opened anew.
  sThrowIfRefused("init");
  VQ_LOG(VQLL_Info, "-I-", "init", cFile, "QuvSnmpAgent is up and running");
}

void VQCSubAgentAgentX::registerMibHandlers() {
  oid lBase[cBaseOidLength];
  for (unsigned int i = 0; i < cBaseOidLength; ++i) lBase[i] = gcBaseOid[i];
  netsnmp_handler_registration* lpRegistration =
      netsnmp_create_handler_registration("vqRawData", NetsnmpMibHandler, lBase, cBaseOidLength, HANDLER_CAN_RWRITE);
  if (lpRegistration == 0 || netsnmp_register_handler(lpRegistration) != 0) {
    VQ_LOG(VQLL_Error, "-E-", "registerMibHandlers", cFile, "Couldn't register");
    throw VQCNotFoundEx("Couldn't register", VQEC_NotFound);
  }
  VQ_LOG(VQLL_Notice, "-N-", "registerMibHandlers", cFile, "Registered the mib handlers");
}

int VQCSubAgentAgentX::__checkAndProcess(unsigned int acWaitMs) {
  int lNumFds = 0;
  fd_set lFdSet;
  FD_ZERO(&lFdSet);
  struct timeval lMax;
  lMax.tv_sec = acWaitMs / 1000;
  lMax.tv_usec = (acWaitMs % 1000) * 1000;
  // Given block 1, the library may leave it so (nothing to time), or set it
  // to 0 with the time to its next timer in lTimeout.
  struct timeval lTimeout = lMax;
  int lBlock = 1;
  snmp_select_info(&lNumFds, &lFdSet, &lTimeout, &lBlock);
  // Idle, the turn lasts until SNMP traffic, the library's next timer or a
  // stop request, which wakes the select through the stop descriptor. Without
  // that descriptor the turn is bounded, so that the exit flag is seen.
  int const lStopFd = OsStopFd();
  bool const lWatchStop = lStopFd >= 0 && lStopFd < FD_SETSIZE;
  if (lWatchStop) {
    FD_SET(lStopFd, &lFdSet);
    if (lStopFd >= lNumFds) lNumFds = lStopFd + 1;
  } else if (lBlock != 0 || timercmp(&lTimeout, &lMax, >)) {
    lTimeout = lMax;
    lBlock = 0;
  }
  int lCount = select(lNumFds, &lFdSet, 0, 0, lBlock != 0 ? 0 : &lTimeout);
  if (lCount > 0 && lWatchStop && FD_ISSET(lStopFd, &lFdSet)) {
    FD_CLR(lStopFd, &lFdSet);
    --lCount;
    if (lCount == 0) return 0;
  }
  if (lCount > 0) {
    snmp_read(&lFdSet);
  } else if (lCount == 0) {
    snmp_timeout();
  } else if (errno != EINTR) {
    return -1;
  }
  run_alarms();
  netsnmp_check_outstanding_agent_requests();
  return lCount < 0 ? 0 : lCount;
}

void VQCSubAgentAgentX::snmpListen() {
  int lResult = __checkAndProcess(cListenWaitMs);
  sThrowIfRefused("snmpListen");
  unsigned int lFailures = 0;
  while (lResult < 0) {
    ++lFailures;
    VQ_LOG(VQLL_Critical, "-C-", "snmpListen", cFile, "An error occurred while waiting and processing");
    VQ_LOG(VQLL_Error, "-E-", "snmpListen", cFile, "Agent check-n-process returned <%d>", lResult);
    if (lFailures == 5) throw VQCListenFailedEx("Listening for SNMP failed", cListenFailedCode);
    // Five seconds, cut short when the daemon stops.
    for (int i = 0; i < 50 && !mExitRequested; ++i) usleep(100 * 1000);
    if (mExitRequested) return;
    lResult = __checkAndProcess(cListenWaitMs);
  }
}
