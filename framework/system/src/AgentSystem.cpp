// The agents' shared system object: defaults, run directory, instance manager.
#include "AgentSystem.h"

#include <new>

#include "Clib.h"
#include "DaemonMain.h"
#include "Exceptions.h"
#include "Log.h"
#include "ProcessInstanceManager.h"
#include "SystemMain.h"

namespace {
// The run directory of the agents.
char gRtDir[256];
}  // namespace

void VQCAgentSystem::processConfigFile(VQCString const& acrPath) {
  throw VQCNotImplementedEx("Not Implemented", VQEC_NotImplemented);
}

void VQCAgentSystem::initAgentGlobals(char const* acpFile, char const* acpExistsText) {
  setDefaultLogCode(cDefaultLogCode);
  setDefaultHbTimeout(cDefaultHbTimeout);
  ClibStrcpy(gRtDir, "/tmp");
  CreateRunDirectory(gRtDir, acpFile, acpExistsText);
}

void VQCAgentSystem::createInstanceManager(char const* acpFile) {
  VQ_LOG(VQLL_Info, "-I-", "preInit", acpFile, "Creating instance manager");
  VQCPointer<VQCProcessInstanceManager> lManager(new (std::nothrow) VQCProcessInstanceManager(getPidFilePathStr()));
  mProcessInstanceManager = lManager;
}
