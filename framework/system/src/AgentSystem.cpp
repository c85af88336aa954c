// The agents' shared system object: defaults, run directory, instance manager.
#include "AgentSystem.h"

#include <iostream>
#include <new>

#include "Clib.h"
#include "CommandLineParser.h"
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
  // The array holds 256 bytes, of which this path takes 5 with its NUL. As /tmp normally exists
  // already, CreateRunDirectory leaves it alone and logs acpExistsText as a warning.
  ClibStrcpy(gRtDir, "/tmp");
  CreateRunDirectory(gRtDir, acpFile, acpExistsText);
}

// The pid file path is read at this point, so it must be settled before the call. The log line
// names preInit as its method, whoever calls.
void VQCAgentSystem::createInstanceManager(char const* acpFile) {
  VQ_LOG(VQLL_Info, "-I-", "preInit", acpFile, "Creating instance manager");
  VQCPointer<VQCProcessInstanceManager> lManager(new (std::nothrow) VQCProcessInstanceManager(getPidFilePathStr()));
  mProcessInstanceManager = lManager;
}

// Appends to mCmdLineArgDescs, so it must run before a parser is built from that list: the parser
// works on its own copy.
void VQCAgentSystem::addAgentArgDescs(char const* acpExtraFlag) { VQAddDaemonArgumentDescs(mCmdLineArgDescs, acpExtraFlag); }

// The defaults printed for -d, -c and -b are the values in force at the call, so initAgentGlobals
// should have run before it. A null acpExtraLine prints nothing; otherwise the line stands just
// before -b, where the daemon's own flag is also described.
void VQCAgentSystem::displayAgentHelp(char const* acpStopped, char const* acpExtraLine) {
  std::cout << getName().get() << " -[hvsDldc] VALUE" << std::endl;
  std::cout << "  -h             : Shows this help" << std::endl;
  std::cout << "  -v             : Prints version" << std::endl;
  std::cout << "  -s             : Shut down running " << acpStopped << std::endl;
  std::cout << "  -D true|false  : Run as daemon (default: true)" << std::endl;
  std::cout << "  -d {number}    : Debug level - OR of numbers from 0-7 (default: " << getLogCode() << ")" << std::endl;
  std::cout << "  -c {filename}  : Specify config file (default: " << getConfFilePathStr().get() << ")" << std::endl;
  if (acpExtraLine != 0) std::cout << acpExtraLine << std::endl;
  std::cout << "  -b {number}    : Heartbeat Timeout (default: " << getHbTimeout() << ")" << std::endl;
}
