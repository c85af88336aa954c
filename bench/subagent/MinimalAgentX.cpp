// The benchmark's own minimal AgentX sub-agent: it registers one object and
// answers every GETNEXT on base.n with a fixed 1200-byte octet string under
// base.(n+1). Nothing else happens per request, so its rate is the limit of
// the snmpd and AgentX path that quv-sa's answers take too.
//
// Usage: quv-bench-minimal-agentx (finds the master through
// SNMPCONFPATH/QuvBenchAgent.conf; stops on SIGTERM).
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <csignal>
#include <cstring>

namespace {

oid const gcBase[] = {1, 3, 6, 1, 4, 1, 32473, 7, 2, 1};
constexpr size_t cBaseLength = sizeof gcBase / sizeof gcBase[0];
unsigned char gValue[1200];
volatile sig_atomic_t gStop = 0;

void sOnSignal(int) { gStop = 1; }

int sHandler(netsnmp_mib_handler*, netsnmp_handler_registration*, netsnmp_agent_request_info* apReqinfo,
             netsnmp_request_info* apRequests) {
  if (apReqinfo->mode != MODE_GETNEXT) return SNMP_ERR_NOERROR;
  for (netsnmp_request_info* r = apRequests; r; r = r->next) {
    netsnmp_variable_list* lpVar = r->requestvb;
    oid lName[cBaseLength + 1];
    std::memcpy(lName, gcBase, sizeof gcBase);
    oid lIndex = 101;
    if (lpVar->name_length == cBaseLength + 1 && snmp_oid_compare(lpVar->name, cBaseLength, gcBase, cBaseLength) == 0)
      lIndex = lpVar->name[cBaseLength] + 1;
    lName[cBaseLength] = lIndex;
    snmp_set_var_objid(lpVar, lName, cBaseLength + 1);
    snmp_set_var_typed_value(lpVar, ASN_OCTET_STR, gValue, sizeof gValue);
  }
  return SNMP_ERR_NOERROR;
}

}  // namespace

int main() {
  std::memset(gValue, 0x5a, sizeof gValue);
  std::signal(SIGTERM, sOnSignal);
  std::signal(SIGINT, sOnSignal);
  snmp_enable_stderrlog();
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
  init_agent("QuvBenchAgent");
  netsnmp_handler_registration* lpReg =
      netsnmp_create_handler_registration("benchRawData", sHandler, gcBase, cBaseLength, HANDLER_CAN_RONLY);
  if (lpReg == nullptr || netsnmp_register_handler(lpReg) != 0) return 1;
  init_snmp("QuvBenchAgent");
  while (!gStop) agent_check_and_process(1);
  snmp_shutdown("QuvBenchAgent");
  return 0;
}
