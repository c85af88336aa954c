// quv-sca: the scope agent daemon.
#include <new>

#include "DaemonMain.h"
#include "Log.h"
#include "ScopeAgentSystem.h"
#include "SystemMain.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentMain";

VQSDaemonExitTexts const scExitTexts = {cFile,
                                        {VQLL_Error, "Cannot create the system object"},
                                        {VQLL_Assert, "ScopeAgent System exiting"},
                                        {VQLL_Info, 0},
                                        {VQLL_Info, "Exit condition"},
                                        {VQLL_Info, "Failed with error - %s, exiting abruptly"},
                                        1};

// With nothrow a failed allocation yields null instead of an exception. An exception thrown by the
// constructor itself would still pass through.
VQCSystem* sCreateSystem() { return new (std::nothrow) VQCScopeAgentSystem("quv-sca"); }
}  // namespace

// The daemon runner receives the factory as a function pointer, so the system object is not built
// before RunDaemonMain is entered. Its return value becomes the exit status.
int main(int argc, char** argv) {
  VQ_LOG(VQLL_Notice, "-N-", "main", cFile, "Starting the ScopeAgent");
  setLogFilePath("quv-sca.log");
  return RunDaemonMain(argc, argv, sCreateSystem, scExitTexts);
}
