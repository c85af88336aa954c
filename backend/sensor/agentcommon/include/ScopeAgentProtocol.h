// The scope-agent protocol's numbers, shared by the sensor and quv-sca
// (docs/scope-agent.md, "Protocol", has the bytes): command codes, response types
// and the limits the agent applies.
#ifndef VQ_AGENTCOMMON_SCOPEAGENTPROTOCOL_H
#define VQ_AGENTCOMMON_SCOPEAGENTPROTOCOL_H

// Command codes, the first element (u8) of every command.
enum VQESensorScopeAgentCommand : unsigned char {
  VQSSCAC_StartScope = 0,
  VQSSCAC_GetScopeData = 1,
  VQSSCAC_Stop = 2,
  VQSSCAC_RegisterTargets = 3,
  VQSSCAC_ShutDown = 4,
  VQSSCAC_CollectionPeriod = 5
};

// Response types, the first element (u8) of every response.
enum VQESensorAgentProtocolResponse : unsigned char { VQSAPR_Success = 0, VQSAPR_Error = 1 };
enum VQESensorScopeAgentResponse : unsigned char { VQSSCAR_ScopeData = 2 };

#endif
