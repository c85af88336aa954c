/*
 * Answers SNMP requests on one object: a SET carries a request on its way to the sensor, and
 * GETNEXT fetches the responses. handleSet validates the OID and the size, then hands the bytes to
 * the host's writeRequest, and the accepted type stays in mRequestType, which decides how later
 * GETNEXTs are served. Responses come from the host's response lists. For type 4 the index in the
 * OID also acknowledges the previous message, which waits in the VQSAL_Awk list in case it must be
 * sent again. A SET therefore has to come first: with the initial type 0 no GETNEXT is served.
 */
#include "SubAgent.h"

#include <unistd.h>

#include "Exceptions.h"
#include "IpcError.h"
#include "Log.h"
#include "SubAgentNapV1Hacker.h"

namespace {
char const* const cFile = "backend/subagent/SubAgent";

// Shared by setSubAgentObject and getSubAgentObject, and null until the first call of the setter.
VQCSubAgent* gpSubAgent = 0;

// A GETNEXT index past this is advanced to the first sequence number again.
constexpr unsigned long long cIndexWrap = 0xFFFFFFFFull;

// Traces a heading, then each sub-identifier of the OID on a line of its own
// (the full OID with a dot after each, an index without).
void sTraceOid(char const* acpMethod, char const* acpHeading, VQSSnmpOid const& acrOid, bool acDotted) {
  VQ_TRACE(acpMethod, cFile, acpHeading);
  for (unsigned long long i = 0; i < acrOid.length; ++i) {
    // Sub-identifiers are 32-bit values in SNMP although the array holds a wider type, so the
    // narrowing for %u keeps the value.
    unsigned int const lSubId = static_cast<unsigned int>(acrOid.oid[i]);
    if (acDotted) {
      VQ_LOG(VQLL_Trace, "-T-", acpMethod, cFile, "%u.", lSubId);
    } else {
      VQ_LOG(VQLL_Trace, "-T-", acpMethod, cFile, "%u", lSubId);
    }
  }
}
}  // namespace

// 1.3.6.1.4.1.32473.7.1.1: enterprise 32473, which no module of snmpd serves.
unsigned int const VQCSubAgent::gcBaseOid[VQCSubAgent::cBaseOidLength] = {1, 3, 6, 1, 4, 1, 32473, 7, 1, 1};

// Stores the bare pointer without taking ownership, so the object has to outlive its use through
// getSubAgentObject, or be replaced here by null first. The Net-SNMP handler answers with a
// general error while the pointer is null.
void setSubAgentObject(VQCSubAgent* apSubAgent) {
  VQ_TRACE("setSubAgentObject", cFile, "Entered");
  gpSubAgent = apSubAgent;
  VQ_TRACE("setSubAgentObject", cFile, "Left");
}

void getSubAgentObject(VQCSubAgent*& arpSubAgent) {
  VQ_TRACE("getSubAgentObject", cFile, "Entered");
  arpSubAgent = gpSubAgent;
  VQ_TRACE("getSubAgentObject", cFile, "Left");
}

VQCSubAgent::VQCSubAgent(VQCString const& acrName, VQCSubAgentHost* apSystem)
    : mRequestType(0), mName(acrName), mSystem(apSystem), mBaseOid() {
  VQ_TRACE("VQCSubAgent", cFile, "Entered");
  // The checks and the building of the next OID use this copy in the object, while the AgentX
  // registration reads gcBaseOid directly. Both must name the same subtree, or requests would
  // arrive that CheckOid refuses.
  for (unsigned int i = 0; i < cBaseOidLength; ++i) mBaseOid.oid[i] = gcBaseOid[i];
  mBaseOid.length = cBaseOidLength;
  VQ_TRACE("VQCSubAgent", cFile, "Left");
}

VQCSubAgent::~VQCSubAgent() {}

// Accepts exactly the base OID plus one sub-identifier, and puts that last one into arIndex. The
// base has ten sub-identifiers, so an OID of eleven ending in .102 gives the index 102, while the
// bare base or a longer OID is refused. On false, arIndex is left unwritten and must not be read.
bool VQCSubAgent::CheckOid(VQSSnmpOid const& acrOid, VQSSnmpOid& arIndex) const {
  VQ_TRACE("CheckOid", cFile, "Checking if the oid is of length we are expecting");
  if (acrOid.length != mBaseOid.length + 1) {
    VQ_LOG(VQLL_Error, "-E-", "CheckOid", cFile, "Oid length not the same as expected");
    return false;
  }
  VQ_TRACE("CheckOid", cFile, "Checking if the non-index part of the oid is matching our base oid");
  for (unsigned long long i = 0; i < mBaseOid.length; ++i)
    if (acrOid.oid[i] != mBaseOid.oid[i]) return false;
  arIndex.length = 1;
  arIndex.oid[0] = acrOid.oid[mBaseOid.length];
  VQ_TRACE("CheckOid", cFile, "Oid is the under our subtree");
  return true;
}

// Returns an SNMP error status that the caller passes on to the master agent. The order of the
// checks matters: OID, index and length are settled before SubAgentSetRequestHandler may change
// mRequestType or the response lists, so a request refused here leaves a running fetch
// undisturbed.
int VQCSubAgent::handleSet(VQSSnmpOid& arOid, VQCPointer<VQCBuffer>& arData) {
  sTraceOid("handleSet", "Got Oid:", arOid, true);
  VQ_TRACE("handleSet", cFile, "Checking the oid");
  VQSSnmpOid lIndex;
  if (!CheckOid(arOid, lIndex)) {
    VQ_LOG(VQLL_Notice, "-N-", "handleSet", cFile, "Ignoring the set request with un-supported Oid ");
    return VQSS_NoSuchName;
  }
  sTraceOid("handleSet", "Index Oid :", lIndex, false);
  if (lIndex.oid[0] != cRequestIndex) {
    VQ_LOG(VQLL_Notice, "-N-", "handleSet", cFile, "Ignoring the set request with un-supported oid");
    return VQSS_NoSuchName;
  }
  // A request must fit the request segment and hold a message header; anything
  // else is refused before a byte of it is read or written.
  unsigned int const lLength = (arData != 0) ? arData->getLength() : 0;
  // A null buffer was given the length 0 above and is refused here as too short.
  if (lLength > cMaxRequestLength || lLength < cMinRequestLength) {
    VQ_LOG(VQLL_Notice, "-N-", "handleSet", cFile, "Refusing a request of %u bytes (must be %u to %u)", lLength,
           cMinRequestLength, cMaxRequestLength);
    return VQSS_BadValue;
  }
  try {
    // A request of unknown type comes back as VQCNotFoundEx and ends in the general catch below as
    // a bad value. Only VQCWriteFailedEx gives the general error, so its catch has to stand first.
    SubAgentSetRequestHandler(mSystem, arData);
  } catch (VQCWriteFailedEx const& e) {
    // The Collector must not take a request the sensor never got for done.
    VQ_LOG(VQLL_Notice, "-N-", "handleSet", cFile, "Got an exception while handling set");
    return VQSS_GenErr;
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Notice, "-N-", "handleSet", cFile, "Got an exception while handling set");
    return VQSS_BadValue;
  }
  return VQSS_NoError;
}

void VQCSubAgent::SubAgentSetRequestHandler(VQCSubAgentHost* apSystem, VQCPointer<VQCBuffer> aRequest) {
  VQ_ASSERT(0 != apSystem, "__null != lpSystem", "SubAgentSetRequestHandler", cFile);
  unsigned char lType = 0;
  try {
    // Version and type are read before the second try block, so a message that cannot be parsed
    // changes neither mRequestType nor the lists.
    unsigned int const lVersion = apSystem->getMessageVersion(aRequest);
    if (lVersion != 1) {
      VQ_LOG(VQLL_Warning, "-W-", "SubAgentSetRequestHandler", cFile, "Incompatible Nap Version in Message Received");
      return;
    }
    lType = VQCSubAgentNapV1Hacker::getRequestType(aRequest);
  } catch (VQCNapException const& e) {
    VQ_LOG(VQLL_Warning, "-W-", "SubAgentSetRequestHandler", cFile, "Invalid Nap Message received");
    return;
  }

  // The two flags carry an outcome past the catch blocks below. Thrown inside the try,
  // VQCNotFoundEx would be caught there by the VQCException clause, logged as ignored, and never
  // reach handleSet.
  bool lUnknown = false;
  bool lUndelivered = false;
  try {
    VQCSubAgentResponseLists& lrLists = apSystem->getResponseLists();
    switch (lType) {
      case 1:
      case 2:
      case 3:
      case 5: {
        // Indexed directly by the request type, with blanks for 0 and 4, which do not come here.
        // Another type added to this case needs its own entry, since the index is not checked.
        static char const* const lcNames[] = {"", "Got a handshake request", "Got a setlatency request",
                                              "Got a setscope request", "", "Got a setcollection period request"};
        VQ_TRACE("SubAgentSetRequestHandler", cFile, lcNames[lType]);
        mRequestType = lType;
        // The lists are cleared before the request goes out. Once the sensor has it, the answer
        // may be filed, and a later clear could throw that answer away.
        lrLists.clearForRequest(lType);
        apSystem->writeRequest(aRequest);
        break;
      }
      case 4:
        VQ_TRACE("SubAgentSetRequestHandler", cFile, "Got a getdata request");
        mRequestType = lType;
        {
          // The number first: an end of data of an earlier request that is
          // filed after this point is dropped on filing, one filed before is
          // the trailing one dropped here.
          unsigned int lNumber = 0;
          // If the request yields no number, the one set before stays in force.
          if (VQCSubAgentNapV1Hacker::getRequestNumber(aRequest, lNumber)) lrLists.setGetDataNumber(lNumber);
        }
        // Unlike the other types, this one does not call clearForRequest, so data still queued is
        // kept for the coming fetch.
        lrLists.dropTrailingEndOfData();
        apSystem->writeRequest(aRequest);
        break;
      default:
        VQ_TRACE("SubAgentSetRequestHandler", cFile, "UnKnown Request Type, just ignore ");
        lUnknown = true;
        break;
    }
  } catch (VQCHaltEx const& e) {
    VQ_LOG(VQLL_Assert, "-H-", "SubAgentSetRequestHandler", cFile, "Exiting subagent for error: %s", e.what());
    // _exit runs no exit handlers or static destructors, so the log has to be flushed explicitly
    // first.
    LogFlush();
    _exit(1);
  } catch (VQCOsException const& e) {
    // The request channel refused the request or stayed full: nothing of it
    // was written, and the SET must fail rather than look delivered.
    VQ_LOG(VQLL_Error, "-E-", "SubAgentSetRequestHandler", cFile, "The request did not reach the sensor: %s", e.what());
    lUndelivered = true;
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Warning, "-W-", "SubAgentSetRequestHandler", cFile, "Ignoring exception: %s", e.what());
  }
  if (lUnknown) throw VQCNotFoundEx("Not Found", VQEC_NotFound);
  if (lUndelivered) throw VQCWriteFailedEx("The request did not reach the sensor", VQEC_WriteFailed);
}

int VQCSubAgent::handleGetNext(VQSSnmpOid& arOid, VQCPointer<VQCBuffer>& arResponse, unsigned int& arLength,
                               VQSSnmpOid& arNextOid) {
  sTraceOid("handleGetNext", "Got Oid:", arOid, true);
  VQ_TRACE("handleGetNext", cFile, "Checking the oid");
  VQSSnmpOid lIndex;
  if (!CheckOid(arOid, lIndex)) {
    VQ_LOG(VQLL_Notice, "-N-", "handleGetNext", cFile, "Ignoring the request with Oid ");
    return VQSS_NoSuchName;
  }
  sTraceOid("handleGetNext", "Index Oid :", lIndex, false);
  // Only a data fetch moves through a sequence of indexes. The other types have a single answer,
  // which is asked for with the fixed request index.
  if (mRequestType != 4 && lIndex.oid[0] != cRequestIndex) {
    VQ_LOG(VQLL_Notice, "-N-", "handleGetNext", cFile, "Un-supported Oid for non-getdata getnext requests");
    return VQSS_NoSuchName;
  }
  arLength = 0;
  try {
    SubAgentGetNextRequestHandler(mSystem, lIndex, arResponse, arLength);
  } catch (VQCNotFoundEx const&) {
    return VQSS_NoSuchName;
  }
  // The handler has already advanced lIndex through its reference, so this is the OID of the
  // answer: a data fetch asked with 102 is answered under 103.
  sAppendIndexToOid(lIndex, mBaseOid, arNextOid);
  return VQSS_NoError;
}

// Decides what the index of a data GETNEXT acknowledges. Example: a fetch begun with 101 is
// answered under 102, leaving previous 101 and current 102. Asking with 102 confirms that message
// and gets the next under 103, leaving 102 and 103. If that answer is lost, the Collector asks
// with 102 again, which now equals the previous number and means a resend.
int VQCSubAgent::sCheckAck(VQCSubAgentHost* apSystem, VQSSnmpOid const& acrIndex) {
  unsigned int const lIndex = static_cast<unsigned int>(acrIndex.oid[0]);
  unsigned int const lAck = apSystem->getAckNum();
  unsigned int const lPrevAck = apSystem->getPrevAckNum();
  VQCSubAgentResponseLists& lrLists = apSystem->getResponseLists();

  if (lAck == 0 && lPrevAck == 0) {
    // With no history to compare against, any index above the request index is accepted, so a
    // Collector can go on from the number it had reached: 250 is answered under 251.
    if (lIndex <= cRequestIndex) return VQSAA_WrongIndex;
    VQ_TRACE("sCheckAck", cFile,
             "This is the case of sensor/subagent restart, send whatever is there in the response queue, there "
             "shouldn't be anything in the ack queue");
    VQ_LOG(VQLL_Trace, "-T-", "sCheckAck", cFile, "Elements in Ack Queue = %u", lrLists.size(VQSAL_Awk));
    return VQSAA_NewPacket;
  }
  // A Collector that starts a fetch afresh is served afresh, also when it had
  // asked with 101 just before: 101 is never taken as a resend.
  if (lIndex == cFetchStartIndex) {
    unsigned int const lSize = lrLists.size(VQSAL_Awk);
    VQ_LOG(VQLL_Trace, "-T-", "sCheckAck", cFile,
           "This is the case of collector restart, so send whatever is there in the response queues, clear the ack "
           "queue %u %u %u",
           lIndex, static_cast<unsigned int>(cFetchStartIndex), lSize);
    if (lSize != 0) lrLists.clear(VQSAL_Awk);
    return VQSAA_NewPacket;
  }
  if (lIndex == lPrevAck) {
    VQ_LOG(VQLL_Trace, "-T-", "sCheckAck", cFile,
           "This is the case of a packet not reaching the collector, so resend the packet in Ack lIndex = %u lPrevAck "
           "= %u",
           lIndex, lPrevAck);
    return VQSAA_Resend;
  }
  if (lIndex == lAck) {
    unsigned int const lSize = lrLists.size(VQSAL_Awk);
    VQ_LOG(VQLL_Trace, "-T-", "sCheckAck", cFile,
           "This is the case where a packet properly reached the collector, clearing the ack queue %u %u %u", lIndex,
           lAck, lSize);
    if (lSize != 0) lrLists.clear(VQSAL_Awk);
    return VQSAA_NewPacket;
  }
  // The index fits neither number; the caller refuses the request and both lists stay as they are.
  return VQSAA_WrongIndex;
}

void VQCSubAgent::sIncrementIndex(VQSSnmpOid& arOid) {
  if (arOid.length == 0) {
    arOid.length = 1;
    arOid.oid[0] = 1;
    return;
  }
  // The addition is done in 64 bits, so 0xFFFFFFFE becomes 0xFFFFFFFF without overflow, meets the
  // limit below and is replaced by 102.
  unsigned long long& lrLast = arOid.oid[arOid.length - 1];
  lrLast += 1;
  // 0xFFFFFFFF is never handed out; a Collector that asks with it (the sum
  // would leave the 32-bit range of a sub-identifier) also goes on at 102.
  if (lrLast >= cIndexWrap) lrLast = cFirstSequenceIndex;
}

// Overwrites arResult completely, so it must not be the same object as acrIndex. Index parts that
// would go past cMaxLength are left out.
void VQCSubAgent::sAppendIndexToOid(VQSSnmpOid const& acrIndex, VQSSnmpOid const& acrBase, VQSSnmpOid& arResult) {
  arResult.length = acrBase.length;
  for (unsigned long long i = 0; i < acrBase.length; ++i) arResult.oid[i] = acrBase.oid[i];
  for (unsigned long long i = 0; i < acrIndex.length && arResult.length < VQSSnmpOid::cMaxLength; ++i)
    arResult.oid[arResult.length++] = acrIndex.oid[i];
}

void VQCSubAgent::SubAgentGetNextRequestHandler(VQCSubAgentHost* apSystem, VQSSnmpOid& arIndex,
                                                VQCPointer<VQCBuffer>& arResponse, unsigned int& arLength) {
  VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Trying to downcast system pointer");
  VQ_ASSERT(0 != apSystem, "0 != lpSystem", "SubAgentGetNextRequestHandler", cFile);
  VQCSubAgentResponseLists& lrLists = apSystem->getResponseLists();
  unsigned int lPrevAckNum = 0;
  bool lWrongIndex = false;
  bool lUnsupported = false;
  VQCPointer<VQCBuffer> lAnswer;

  try {
    switch (mRequestType) {
      case 1:
      case 2:
      case 3:
      case 5: {
        static char const* const lcNames[] = {"", "Got the element from the HandShake Queue",
                                              "Got the element from the SetLatency Queue",
                                              "Got the element from the SetScope Queue", "",
                                              "Got the element from the SetCollectionPeriod Queue"};
        // Advanced before the list is read: if the list turns out empty, the Not-Available message
        // still goes out under the next index.
        sIncrementIndex(arIndex);
        lAnswer = lrLists.front(VQCSubAgentResponseLists::listOfRequestType(mRequestType));
        VQ_TRACE("SubAgentGetNextRequestHandler", cFile, lcNames[mRequestType]);
        break;
      }
      case 4:
        switch (sCheckAck(apSystem, arIndex)) {
          case VQSAA_Resend:
            // A resend leaves the numbers as they were: with previous 102 and current 103, the
            // index 102 is advanced to 103 and both are stored again unchanged. The message taken
            // from the list here is put back further down.
            lPrevAckNum = apSystem->getPrevAckNum();
            sIncrementIndex(arIndex);
            lAnswer = lrLists.delist(VQSAL_Awk);
            break;
          case VQSAA_NewPacket:
            // Must be taken before the increment, since it records the index the Collector asked
            // with, which marks a resend if it comes again.
            lPrevAckNum = static_cast<unsigned int>(arIndex.oid[0]);
            sIncrementIndex(arIndex);
            VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Incremented the oid to the next index");
            lAnswer = lrLists.delist(VQSAL_GetDataResponse);
            VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Got the element from the GetData queue");
            break;
          default:
            VQ_LOG(VQLL_Notice, "-N-", "SubAgentGetNextRequestHandler", cFile, "Wrong Oid with index %u",
                   static_cast<unsigned int>(arIndex.oid[0]));
            lWrongIndex = true;
            throw VQCNotFoundEx("Not Found", VQEC_NotFound);
        }
        break;
      default:
        VQ_LOG(VQLL_Notice, "-N-", "SubAgentGetNextRequestHandler", cFile, "Unsupported Request");
        lUnsupported = true;
        throw VQCNotFoundEx("Not Found", VQEC_NotFound);
    }
  } catch (VQCNotFoundEx const&) {
    VQ_LOG(VQLL_Notice, "-N-", "SubAgentGetNextRequestHandler", cFile,
           "Cannot Service Request: No Response Messages/wrong request");
    // A refused request and an empty list both arrive as VQCNotFoundEx; the flags tell them apart.
    // Only the empty list is answered with the Not-Available message, while a refusal is thrown
    // again below.
    if (!lWrongIndex && !lUnsupported) {
      VQCPointer<VQCBuffer> const& lcrNotAvailable = apSystem->getNotAvailableMessage();
      if (lcrNotAvailable != 0) lAnswer = lcrNotAvailable;
    }
  } catch (VQCHaltEx const& e) {
    VQ_LOG(VQLL_Assert, "-H-", "SubAgentGetNextRequestHandler", cFile, "Exiting subagent for error: %s", e.what());
    LogFlush();
    _exit(1);
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Error, "-E-", "SubAgentGetNextRequestHandler", cFile, "Handling GetNext failed, error: %s", e.what());
    // handleGetNext takes this return as success, so the answer is an empty octet string, and the
    // acknowledge numbers are not moved.
    arLength = 0;
    return;
  }
  if (lWrongIndex || lUnsupported) throw VQCNotFoundEx("Not Found", VQEC_NotFound);

  // Without a Not-Available message there is nothing to answer with: an empty
  // octet string, and the acknowledge state stays as it was.
  if (!(lAnswer != 0)) {
    VQ_LOG(VQLL_Error, "-E-", "SubAgentGetNextRequestHandler", cFile, "No response message to answer with");
    arLength = 0;
    return;
  }
  VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Got the response message");
  if (mRequestType == 4) {
    // The Not-Available message is filed here too, so it is acknowledged or sent again like data.
    // The numbers are set only once an answer is certain, which keeps them in step with the
    // message in the list.
    lrLists.enlist(VQSAL_Awk, lAnswer);
    VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Added the message to the Ack Queue");
    apSystem->setPrevAckNum(lPrevAckNum);
    VQ_LOG(VQLL_Trace, "-T-", "SubAgentGetNextRequestHandler", cFile, "Set the PrevAckNum to %u", lPrevAckNum);
    apSystem->setAckNum(static_cast<unsigned int>(arIndex.oid[0]));
    VQ_LOG(VQLL_Trace, "-T-", "SubAgentGetNextRequestHandler", cFile, "Updated the AckNum to %u",
           static_cast<unsigned int>(arIndex.oid[0]));
  }
  arResponse = lAnswer;
  arLength = lAnswer->getLength();
  VQ_TRACE("SubAgentGetNextRequestHandler", cFile, "Updated Response Length");
}
