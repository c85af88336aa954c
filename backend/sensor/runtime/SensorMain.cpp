// quv-sn: the sensor daemon's entry.
#include <new>

#include "Exceptions.h"
#include "Log.h"
#include "SensorSystem.h"
#include "SystemMain.h"

namespace {
char const* const cFile = "backend/sensor/runtime/SensorMain";

// Creates and registers the system object and hands over to the framework.
void sInitialize(int argc, char** argv) {
  VQCString const lName("quv-sn");
  VQCSensorSystem* lpSystem = new (std::nothrow) VQCSensorSystem(lName);
  if (lpSystem == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  setSystemObject(lpSystem);
  SysInit(argc, argv);
}
}  // namespace

int main(int argc, char** argv) {
  VQ_LOG(VQLL_Notice, "-N-", "main", cFile, "Starting the Sensor");
  setLogFilePath("quv-sn.log");
  try {
    sInitialize(argc, argv);
    SysExit();
  } catch (VQCParentExitEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "main", cFile, "Exiting Parent Sensor for daemonizing");
    VQCSystem* lpSystem = getSystemObject();
    if (lpSystem != 0) {
      lpSystem->postDestroy();
      delete lpSystem;
    }
    return 0;
  } catch (VQCExitConditionEx const& acrException) {
    VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Got exit condition: '%s'", acrException.what());
    LogFlush();
    return 0;
  } catch (VQCException const& acrException) {
    // A start that failed must not look like success to a service manager.
    VQ_LOG(VQLL_Info, "-I-", "main", cFile, "Failed with error - %s, exiting abruptly", acrException.what());
    LogFlush();
    return 1;
  }
  VQ_LOG(VQLL_Assert, "-H-", "main", cFile, "Sensor System exiting");
  LogFlush();
  return 0;
}
