// Thread 3, the worker: the backup-file replay at start, then every
// Collector request of the task queue, one after the other.
#include "SensorWorker.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "Exceptions.h"
#include "Log.h"
#include "NapStream.h"
#include "SensorSystem.h"

namespace {
char const* const cFile = "backend/sensor/runtime/SensorWorker";
unsigned int const gcWorkerConditionals[1] = {VQSC_TaskAvailability};
// A first word of a backup-file line is compared in 32 bytes.
unsigned int const cWordSize = 32;

// Records the Collector's address: the first sender, or a relocated one.
void sStoreCollectorIpAddress(VQCSensorSystem* apSystem, VQCPointer<VQCIpAddress> const& arSender) {
  VQCPointer<VQCSensorCollectorInformation> const& lrInfo = apSystem->getCollectorInformation();
  VQCPointer<VQCIpAddress> lKnown = lrInfo->getIpAddress();
  if (!(lKnown != 0)) {
    lrInfo->setIpAddress(arSender);
    VQ_LOG(VQLL_Notice, "-N-", "sStoreCollectorIpAddress", cFile, "Received First Request from Collector @%s",
           arSender->getStringForm());
  } else if (*lKnown != *arSender) {
    lrInfo->setIpAddress(arSender);
    VQ_LOG(VQLL_Notice, "-N-", "sStoreCollectorIpAddress", cFile,
           "Received First Request from Relocated Collector at %s", arSender->getStringForm());
  }
}

// In sniff mode ("SniffCollector" 1) the first request ends the sensor.
void sSniffCollector(VQCSensorSystem* apSystem, VQCPointer<VQCIpAddress> const& arSender) {
  VQCPointer<VQCMultiType> lValue;
  try {
    apSystem->getSetting("SniffCollector", lValue);
  } catch (VQCNotFoundEx const&) {
    return;
  }
  if (static_cast<signed char>(*lValue) != 1) return;
  VQ_LOG(VQLL_Assert, "-H-", "sSniffCollector", cFile, "Sniff-mode: Found a Collector @%s", arSender->getStringForm());
  throw VQCExitConditionEx("Sniff-mode: Found a Collector", VQEC_ExitCondition);
}

// The sensor learns its own address from the address the Collector sent the
// request to; an unset recipient (0.0.0.0) never replaces a known address.
void sAdoptRecipient(VQCSensorSystem* apSystem, VQCPointer<VQCIpAddress> const& acrRecipient) {
  if (!(acrRecipient != 0) || acrRecipient->getNumberForm() == 0) return;
  VQCPointer<VQCIpAddress> const lOwn = apSystem->getAddress();
  if (lOwn != 0 && *lOwn == *acrRecipient) return;
  apSystem->setAddress(acrRecipient);
}

// Decodes the request, records where it came from and has its module serve
// it; the responses go on the response queue.
void sDecodeAndDispatch(VQCSensorSystem* apSystem, VQCPointer<VQCBuffer> const& acrRequest) {
  VQCCspManager const& lrManager = *apSystem->getNapManager();
  VQCNapInStream lStream(acrRequest);
  unsigned int const lVersion = lrManager.getVersion(lStream);
  // A version the sensor has no handler for is a message it cannot read,
  // like any other malformed one.
  if (!lrManager.hasMessageHandler(lVersion)) throw VQCNapException("Incompatible message version", VQEC_Invalid);
  VQCPointer<VQCNapMessageHandler> const& lrHandler = lrManager.getMessageHandler(lVersion);
  VQCPointer<VQCNapRequestMessage> lRequest = lrHandler->decodeRequest(lStream);
  VQCNapUtil const& lrUtil = *lrManager.getNapUtil();
  unsigned char const lType = lrUtil._GetRequestType_(lRequest, lrHandler);
  VQCPointer<VQCIpAddress> lSender;
  lrUtil._GetRequestSender_(lSender, lRequest, lrHandler);
  sStoreCollectorIpAddress(apSystem, lSender);
  sSniffCollector(apSystem, lSender);
  VQCPointer<VQCIpAddress> lRecipient;
  lrUtil._GetRequestRecipient_(lRecipient, lRequest, lrHandler);
  sAdoptRecipient(apSystem, lRecipient);

  VQCPointer<VQCSensorFeatureModule> lModule;
  try {
    apSystem->getFeatureModuleRegistry()->get(lType, lModule);
  } catch (VQCNotFoundEx const& acrException) {
    VQ_LOG(VQLL_Error, "-E-", "ServeRequest", cFile, "Error Handling Request: %s", acrException.what());
    return;
  }
  VQSFeatureModuleResult lResult;
  lModule->processMessage(lRequest, lVersion, lResult);
  if (lResult.mHasResponse == 0) return;
  VQ_ASSERT(lResult.mResponseTarget == VQSFeatureModuleResult::cResponseQueueTarget, "false", "ServeRequest", cFile);
  for (VQCPointer<VQCBuffer> const& lrBuffer : lResult.mResponseBuffers) {
    VQCPointer<VQCQueueable> lItem(lrBuffer);
    apSystem->enqueue(VQSQ_Response, lItem);
  }
  apSystem->signal(VQSC_ResponseAvailability);
}

// While scope is not programmed, the scope module retries a programming
// that failed earlier.
void sRetryScope(VQCSensorSystem* apSystem) {
  if (apSystem->getProgrammedStateHandler()->isProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature)) return;
  VQCPointer<VQCSensorFeatureModuleRegistry> const& lrRegistry = apSystem->getFeatureModuleRegistry();
  if (!lrRegistry->has(VQRT_SetScopeParams)) {
    VQ_LOG(VQLL_Notice, "-N-", "ServeRequest", cFile, "ScopeFeature not found, Ignoring and continuing");
    return;
  }
  VQCPointer<VQCSensorFeatureModule> lModule;
  lrRegistry->get(VQRT_SetScopeParams, lModule);
  lModule->processMessage(static_cast<char const*>(0));
}

bool sFileExists(char const* acpPath) {
  struct stat lRecord;
  try {
    ClibStat(acpPath, &lRecord);
  } catch (VQCClibStatFailedEx const&) {
    return false;
  }
  return true;
}

// Hands one line to the module of its type.
void sReplayLine(VQCSensorSystem* apSystem, char const* acpLine) {
  unsigned char const lType = parseBackupFileLine(acpLine);
  // parseBackupFileLine traced the line of no known kind.
  if (lType == 0) return;
  VQCPointer<VQCSensorFeatureModule> lModule;
  try {
    apSystem->getFeatureModuleRegistry()->get(lType, lModule);
  } catch (VQCNotFoundEx const& acrException) {
    VQ_LOG(VQLL_Error, "-E-", "ReplayCollectorBackupFile", cFile, "Error Handling Request: %s", acrException.what());
    return;
  }
  lModule->processMessage(acpLine);
}
}  // namespace

unsigned char parseBackupFileLine(char const* apLine) {
  char lWord[cWordSize];
  memset(lWord, 0, sizeof lWord);
  if (apLine != 0 && sscanf(apLine, "%31s", lWord) == 1) {
    if (strcmp(lWord, "LATENCY_EN") == 0) return VQRT_SetLatencyParams;
    if (strcmp(lWord, "SCOPE_EN") == 0) return VQRT_SetScopeParams;
  }
  VQ_TRACE("parseBackupFileLine", cFile, "Left");
  return 0;
}

void ReplayCollectorBackupFile(VQCSensorSystem* apSystem) {
  VQCString const lPath = apSystem->getStringMember();
  if (!sFileExists(lPath.get())) return;
  FILE* lpFile = apSystem->openCollectorBackupFile(VQFM_Read);
  if (lpFile == 0) return;
  char lLine[VQCSensorSystem::cCollectorLineSize];
  memset(lLine, 0, sizeof lLine);
  unsigned long lRead = 0;
  try {
    // A stop asked for meanwhile ends the replay at the next line.
    while (!apSystem->isSetForExit() && apSystem->readCollectorLine(lpFile, lLine, lRead))
      sReplayLine(apSystem, lLine);
  } catch (VQCReadFailedEx const& acrException) {
    // The Collector programs the sensor again when it finds it unprogrammed:
    // a file that cannot be read costs the replay, not the worker.
    VQ_LOG(VQLL_Error, "-E-", "ReplayCollectorBackupFile", cFile, "Cannot read the Collector backup file %s: %s",
           lPath.get(), acrException.what());
  } catch (...) {
    apSystem->closeCollectorBackupFile(lpFile);
    throw;
  }
  apSystem->closeCollectorBackupFile(lpFile);
}

void ServeRequest(VQCSensorSystem* apSystem, VQCPointer<VQCBuffer> const& acrRequest) {
  try {
    sDecodeAndDispatch(apSystem, acrRequest);
  } catch (VQCNapException const&) {
    VQ_LOG(VQLL_Notice, "-N-", "ServeRequest", cFile, "Nap Exception, Ignoring and continuing");
  }
  sRetryScope(apSystem);
}

VQCSensorWorker::VQCSensorWorker(VQCSystemInterface* apSystem)
    : VQCThreadComponent(SensorWorkerThreadProcedure, cName, apSystem),
      VQCConditionWaitThreadComponent(SensorWorkerThreadProcedure, cName, apSystem, gcWorkerConditionals, 1) {}

VQCSensorWorker::~VQCSensorWorker() {}

void* SensorWorkerThreadProcedure(void* apArgs) {
  VQ_TRACE("SensorWorkerThreadProcedure", cFile, "Entered");
  VQ_ASSERT(0 != apArgs, "0 != lpArgs", "SensorWorkerThreadProcedure", cFile);
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSensorSystem* lpSystem = dynamic_cast<VQCSensorSystem*>(lpArgs->mpSystem);
  VQ_ASSERT(0 != lpSystem, "0 != lpSystem", "SensorWorkerThreadProcedure", cFile);
  VQCSensorWorker* lpWorker = dynamic_cast<VQCSensorWorker*>(lpArgs->mpComponent);
  VQ_ASSERT(0 != lpWorker, "0 != lpSensorWorker", "SensorWorkerThreadProcedure", cFile);
  try {
    ReplayCollectorBackupFile(lpSystem);
    while (!lpWorker->isSetForExit()) {
      while (lpSystem->isQueueEmpty(VQSQ_Task)) {
        VQ_LOG(VQLL_Info, "-I-", "SensorWorkerThreadProcedure", cFile, "Waiting for a Request...");
        lpSystem->wait(VQSC_TaskAvailability);
        if (lpWorker->isSetForExit()) {
          VQ_LOG(VQLL_Assert, "-H-", "SensorWorkerThreadProcedure", cFile, "Exiting Worker as it is marked for exit");
          VQ_TRACE("SensorWorkerThreadProcedure", cFile, "Left");
          return 0;
        }
      }
      while (!lpSystem->isQueueEmpty(VQSQ_Task)) {
        VQCPointer<VQCBuffer> lRequest(lpSystem->dequeue(VQSQ_Task));
        ServeRequest(lpSystem, lRequest);
      }
    }
  } catch (VQCException const& acrException) {
    VQ_LOG(VQLL_Error, "-E-", "SensorWorkerThreadProcedure", cFile, "Sensor Worker exiting : %s", acrException.what());
    lpSystem->makeThreadsToExit();
  }
  VQ_TRACE("SensorWorkerThreadProcedure", cFile, "Left");
  return 0;
}
