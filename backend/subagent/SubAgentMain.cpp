// quv-sa: the SNMP sub-agent daemon.
#include <new>

#include "DaemonMain.h"
#include "Log.h"
#include "SubAgentSystem.h"
#include "SystemMain.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentMain";

// The initialisers are matched by position, so a new text must go where the struct expects it;
// swapping two entries would compile and log the wrong message.
VQSDaemonExitTexts const scExitTexts = {cFile,
                                        {VQLL_Error, "Cannot create the system object"},
                                        {VQLL_Assert, "Exiting SubAgent System normally"},
                                        {VQLL_Error, "Parent process exiting after daemonizing"},
                                        {VQLL_Error, "Exit condition"},
                                        {VQLL_Error, "Exiting subagent with exception: %s"},
                                        1};

void sInitGlobals() { setLogFilePath("quv-sa.log"); }

// Allocation failure gives a null pointer instead of an exception, and that null is passed on to
// the caller, which has to test for it.
VQCSystem* sCreateSystem() {
  VQ_TRACE("main", cFile, "Going to create sub agent system object");
  VQCSystem* lpSystem = new (std::nothrow) VQCSubAgentSystem("quv-sa");
  if (lpSystem != 0) VQ_TRACE("main", cFile, "Going to invoke SystemMain");
  return lpSystem;
}
}  // namespace

int main(int argc, char** argv) {
  VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Starting the Subagent");
  sInitGlobals();
  // The creating function is handed over, not an object, so the system is built inside
  // RunDaemonMain, after the log path has been set.
  return RunDaemonMain(argc, argv, sCreateSystem, scExitTexts);
}
