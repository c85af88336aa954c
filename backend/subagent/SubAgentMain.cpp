// quv-sa: the SNMP sub-agent daemon.
#include <csignal>
#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "SubAgentSystem.h"
#include "SystemMain.h"

namespace {
char const* const cFile = "backend/subagent/SubAgentMain";

void sInitGlobals() { setLogFilePath("quv-sa.log"); }
}  // namespace

int main(int argc, char** argv) {
  VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Starting the Subagent");
  sInitGlobals();
  try {
    VQ_TRACE("main", cFile, "Going to create sub agent system object");
    VQCSubAgentSystem* lpSystem = new (std::nothrow) VQCSubAgentSystem("quv-sa");
    if (lpSystem == 0) {
      VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Cannot create the system object");
      return 1;
    }
    setSystemObject(lpSystem);
    VQ_TRACE("main", cFile, "Going to invoke SystemMain");
    RegisterSignalHandler(SIGPIPE, SIG_IGN);
    SystemMain(argc, argv);
    VQ_LOG(VQLL_Assert, "-H-", "main", cFile, "Exiting SubAgent System normally");
  } catch (VQCParentExitEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Parent process exiting after daemonizing");
    VQCSystem* lpSystem = getSystemObject();
    if (lpSystem != 0) {
      lpSystem->postDestroy();
      delete lpSystem;
    }
  } catch (VQCExitConditionEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Exit condition");
  } catch (VQCException const& e) {
    // A start (or -s) that failed must not look like success to whoever
    // started the daemon.
    VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Exiting subagent with exception: %s", e.what());
    LogFlush();
    return 1;
  }
  return 0;
}
