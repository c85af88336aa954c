// The scope agent's "Entered" and "Left" trace lines (level 128): one object
// per operation logs "Entered" when made and "Left" when its scope ends, on
// every return, so that an operation with several exits needs one line.
#ifndef VQ_SCOPEAGENT_SCOPEAGENTTRACE_H
#define VQ_SCOPEAGENT_SCOPEAGENTTRACE_H

#include "Log.h"

class VQCScopeAgentTrace {
 public:
  VQCScopeAgentTrace(char const* acpMethod, char const* acpFile) : mpMethod(acpMethod), mpFile(acpFile) {
    VQ_TRACE(mpMethod, mpFile, "Entered");
  }
  ~VQCScopeAgentTrace() { VQ_TRACE(mpMethod, mpFile, "Left"); }
  VQCScopeAgentTrace(VQCScopeAgentTrace const&) = delete;
  VQCScopeAgentTrace& operator=(VQCScopeAgentTrace const&) = delete;

 private:
  char const* mpMethod;
  char const* mpFile;
};

#endif
