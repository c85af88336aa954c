// quv-sca: the scope agent daemon.
#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "ScopeAgentSystem.h"
#include "SystemMain.h"

namespace {
char const* const cFile = "backend/scopeagent/ScopeAgentMain";
}

int main(int argc, char** argv) {
  VQ_LOG(VQLL_Notice, "-N-", "main", cFile, "Starting the ScopeAgent");
  setLogFilePath("quv-sca.log");
  try {
    VQCScopeAgentSystem* lpSystem = new (std::nothrow) VQCScopeAgentSystem("quv-sca");
    if (lpSystem == 0) {
      VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Cannot create the system object");
      return 1;
    }
    setSystemObject(lpSystem);
    SystemMain(argc, argv);
    VQ_LOG(VQLL_Assert, "-H-", "main", cFile, "ScopeAgent System exiting");
  } catch (VQCParentExitEx const&) {
    // The parent after daemonising: the daemon goes on in the child.
    VQCSystem* lpSystem = getSystemObject();
    if (lpSystem != 0) {
      lpSystem->postDestroy();
      setSystemObject(0);
      delete lpSystem;
    }
  } catch (VQCExitConditionEx const&) {
    VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Exit condition");
  } catch (VQCException const& e) {
    VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Failed with error - %s, exiting abruptly", e.what());
    LogFlush();
    return 1;
  }
  LogFlush();
  return 0;
}
