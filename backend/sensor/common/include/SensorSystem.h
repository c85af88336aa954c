// VQCSensorSystem: the process object of the sensor quv-sn, through which
// every component of the sensor reaches every other. It carries the life
// cycle overrides (preInit, init, destroy, postDestroy; start-up and
// shutdown orders), the command-line options, the Collector backup file
// operations and the accessors.
//
// Numbers fixed by start-up (the positions of appending):
//   readers:  0 request segment 0xdead, 1 command fifo, 2 scope-agent output
//   writers:  0 response segment 0xbeef, 1 status fifo, 2 scope-agent command
//   queues:   0 task queue, 1 response queue
//   conditionals 0..7 and thread components 0..7: see the enums below.
//
// Components that are not part of the sensor yet have their member or their
// thread number here already; each is empty (or absent) until its init step
// exists, and everything that uses it tests for that first.
#ifndef VQ_SENSOR_SENSORSYSTEM_H
#define VQ_SENSOR_SENSORSYSTEM_H

#include <cstdio>

#include "Clib.h"
#include "CspManager.h"
#include "Mutex.h"
#include "NapCapability.h"
#include "Pointer.h"
#include "SensorCapturedDataSource.h"
#include "SensorCollectionHost.h"
#include "SensorCollectorInformation.h"
#include "SensorErrorUtility.h"
#include "SensorFeatureModuleRegistry.h"
#include "SensorImmediateCollector.h"
#include "SensorProgrammedStateHandler.h"
#include "SensorQuillonDataPoller.h"
#include "SensorSampleLatencyProviderInterface.h"
#include "SensorScopeProvider.h"
#include "SensorTopologyHost.h"
#include "System.h"
#include "VQString.h"

// Thread components by number.
enum VQESensorThreadNumber : unsigned int {
  VQSTN_HeartbeatHandler = 0,
  VQSTN_RequestHandler = 1,
  VQSTN_ResponseHandler = 2,
  VQSTN_Worker = 3,
  VQSTN_QuillonDataPoller = 4,
  VQSTN_SampleLatencyPoller = 5,
  VQSTN_CommandHandler = 6,
  VQSTN_TreeRefresher = 7
};

// Conditionals by number (1 and 6 exist but nobody waits on them).
enum VQESensorConditional : unsigned int {
  VQSC_Heartbeat = 0,
  VQSC_RequestAvailability = 1,
  VQSC_ResponseAvailability = 2,
  VQSC_TaskAvailability = 3,
  VQSC_DataPoller = 4,
  VQSC_SampleLatencyPoller = 5,
  VQSC_CommandAvailability = 6,
  VQSC_TreeRefresher = 7
};

enum VQESensorQueue : unsigned int { VQSQ_Task = 0, VQSQ_Response = 1 };

class VQCScsiInquiry;
class VQCScsiIoHandler;
class VQCSensorDataManager;
class VQCSensorDiskstatsParser;

class VQCSensorSystem : public VQCSystem, public VQCSensorCollectionHost, public VQCSensorTopologyHost {
 public:
  static constexpr int cRequestKey = 0xdead;
  static constexpr int cResponseKey = 0xbeef;
  static constexpr unsigned long cSegmentSize = 2048;
  static constexpr unsigned int cDefaultHbTimeout = 240;
  static constexpr unsigned int cRequestWait = 3;
  // Seconds of each wait of the command handler for a command.
  static constexpr unsigned int cCommandWait = 3;
  static constexpr unsigned int cCollectorLineSize = 256;
  // The most of the Collector backup file that is read: it holds one short
  // line per feature, so anything past this is not the sensor's and is
  // neither replayed nor kept by the next rewrite.
  static constexpr unsigned long cCollectorFileLimit = 64 * 1024;
  static constexpr unsigned int cTreeRefreshPeriod = 1200;
  // Wait times (seconds) of the Quillon poller and the sample-latency poller.
  static constexpr unsigned int cQuillonWaitTime = 3600;
  static constexpr unsigned int cSampleWaitTime = 3;

  explicit VQCSensorSystem(VQCString const& acrName);
  ~VQCSensorSystem() override;

  void preInit() override;
  void init() override;
  void postDestroy() override;
  void destroy() override;
  void processCommandLine(int argc, char** argv) override;
  void setCmdLineArgDescs() override;
  void processConfigFile(VQCString const& acrPath) override;
  void displayHelp() override;
  void applySettings() override;
  void processCommandLineArguments() override;
  // Records whether -S was given as the setting "SniffCollector" (1 or 0).
  void processSnifferCommandLineArg();

  // ---- Collector backup file ("collector-data" in VQ_QUV_SENSOR_DIR)
  // The file is named in the sensor directory, never beside the log
  // directory, which may be anywhere (VQ_QUV_LOG_DIR) or /tmp. Without
  // VQ_QUV_SENSOR_DIR the path is empty and no file opens.
  void initCollectorFilePath(VQCString const& acrName);
  // Null when the file cannot be opened in the mode (VQFM_Read, VQFM_Write,
  // VQFM_Append); for reading, when it is not a regular file (a fifo or a
  // directory put there is refused without waiting).
  FILE* openCollectorBackupFile(VQEFileMode acMode);
  // The next line of the open backup file into the buffer (at most
  // cCollectorLineSize - 1 characters, as ClibFgets), while arRead, the bytes
  // read so far, stays within cCollectorFileLimit. False at the end of the
  // file, and past the limit, which it logs once. VQCReadFailedEx on a read
  // error.
  bool readCollectorLine(FILE* apFile, char* apLine, unsigned long& arRead) const;
  // Null: nothing; a failure to close is logged and swallowed.
  void closeCollectorBackupFile(FILE* apFile);
  // Removes the lines whose first word is the key. The file is replaced as
  // a whole (the rest written to "collector-data-backup", then renamed over
  // it), so a crash leaves the old or the new file, never half of one.
  void deleteFileLine(VQCString const& acrKey);
  // The feature modules' write of their line: removes the key's lines and
  // adds the new line (ending in a newline), in one replacement of the file
  // and under the file's lock, so that the worker and the command thread
  // never interleave their rewrites.
  void replaceFileLine(VQCString const& acrKey, char const* acpLine);
  VQCString getStringMember() const { return mCollectorFilePath; }
  void computeTimeZoneOffset() override;
  // Start-up steps that tests of the feature modules and adapters run alone:
  // the programmed-state handler; the adapter registry with the FC adapter
  // (only with hasFc()) and the sample-latency adapter.
  void initProgrammedStateHandler();
  // The registry and the three feature modules, created, enabled,
  // initialised and registered.
  void initFeatureModules();
  void initQAPIAdapters();

  // ---- accessors
  VQCPointer<VQCSensorFeatureModuleRegistry> const& getFeatureModuleRegistry() const {
    return mFeatureModuleRegistry;
  }
  // The command thread replaces the Collector information (SetDummyCollector)
  // while the worker and the feature modules read it: the pointer is read
  // and replaced under its mutex, and readers keep a copy of it, so an old
  // one lives on until its last reader lets go of it.
  VQCPointer<VQCSensorCollectorInformation> getCollectorInformation() const {
    VQCMutexGuard lGuard(*mCollectorInformationMutex);
    if (mCollectorInformation != 0) return mCollectorInformation;
    return VQCPointer<VQCSensorCollectorInformation>();
  }
  // Replaces the Collector information by a dummy Collector at the sensor's
  // own address whose captured-data version is negotiated from acVersion;
  // what the old one held (the Handshake's identity and capability) is gone.
  // Nothing happens before start-up made the Collector information.
  void setDummyCollector(unsigned char acVersion);
  VQCPointer<VQCCspManager> const& getNapManager() const { return mNapManager; }
  VQCPointer<VQCSensorProgrammedStateHandler> const& getProgrammedStateHandler() const {
    return mProgrammedStateHandler;
  }
  VQCPointer<VQCSensorErrorUtility> const& getErrorUtility() const { return mErrorUtility; }
  VQCPointer<VQCNapCapability> const& getNapCapability() const { return mNapCapability; }
  bool isQuvFcSupported() const { return mQuvFcSupported; }
  bool hasQuvAdapters() const { return mQuvAdapters; }
  bool isMultipathActive() const override { return mMultipathActive; }
  // Set by discovery (the first build at start-up, and every refresh).
  void setQuvFcSupported(bool acValue) override { mQuvFcSupported = acValue; }
  void setQuvAdapters(bool acValue) override { mQuvAdapters = acValue; }
  void setMultipathActive(bool acValue) override { mMultipathActive = acValue; }
  // FC support and vendor-API adapters both found: the condition of the FC
  // adapter, the scope-agent channels and interface and their shutdown.
  bool hasFc() const override { return mQuvFcSupported && mQuvAdapters; }

  // ---- latency collection
  VQCPointer<VQCSensorQAPIAdapterRegistry> const& getQAPIAdapterRegistry() const override {
    return mQAPIAdapterRegistry;
  }
  VQCSensorTreeUserRegistry& getTreeUserRegistry() override { return mTreeUserRegistry; }
  // The data manager's tree and data controller (set by initDataManager
  // through setDataManagerParts); empty until the sensor has a data manager.
  VQCPointer<VQCSensorIoTree> const& getIoTree() const override { return mIoTree; }
  VQCPointer<VQCSensorDataController> const& getDataController() const override { return mDataController; }
  void setDataManagerParts(VQCPointer<VQCSensorIoTree> const& acrTree,
                           VQCPointer<VQCSensorDataController> const& acrController) {
    mIoTree = acrTree;
    mDataController = acrController;
  }
  // The diskstats parser; asserts that start-up made it.
  VQCPointer<VQCSensorLatencyCountersProvider> getLatencyCountersProvider() const override;
  // Thread component 4; asserts that it exists and is the poller.
  VQCPointer<VQCSensorQuillonDataPoller> getQuillonDataPoller();
  // Thread component 5 as the latency provider; asserted likewise.
  VQCPointer<VQCSensorSampleLatencyProviderInterface> getSampleLatencyProvider();

  // The data manager with the I/O tree (set by initDataManager).
  VQCPointer<VQCSensorDataManager> const& getDataManager() const { return mDataManager; }

  // Hooks of components that join later; each is empty until then.
  // The data manager's GetData side (set by initDataManager).
  VQCPointer<VQCSensorCapturedDataSource> const& getCapturedDataSource() const { return mCapturedDataSource; }
  void setCapturedDataSource(VQCPointer<VQCSensorCapturedDataSource> const& acrSource) {
    mCapturedDataSource = acrSource;
  }
  // The scope-agent interface (set by initScopeAgentIf, only with FC).
  VQCPointer<VQCSensorScopeProvider> const& getScopeProvider() const { return mScopeProvider; }
  void setScopeProvider(VQCPointer<VQCSensorScopeProvider> const& acrProvider) { mScopeProvider = acrProvider; }
  // Thread component 4 as the Quillon poller's immediate-collection side;
  // null while the sensor has no thread component 4.
  VQCSensorImmediateCollector* getImmediateCollector();

  // The pending latency programming: written by the worker, read by the
  // Quillon poller, so both sides go through its mutex.
  void setLatencyParams(unsigned char acFlags, unsigned int acPeriod, unsigned char acSearchType,
                        unsigned int acBase, unsigned int acStep) override;
  VQSLatencyProgramming getLatencyProgramming() const override;
  unsigned char getLatencyFlags() const { return getLatencyProgramming().mFlags; }
  unsigned int getLatencyPeriod() const { return getLatencyProgramming().mPeriod; }
  unsigned char getLatencySearchType() const { return getLatencyProgramming().mSearchType; }
  unsigned int getLatencyBase() const { return getLatencyProgramming().mBase; }
  unsigned int getLatencyStep() const { return getLatencyProgramming().mStep; }

  VQCString getCommandFifoPath() const { return mCommandFifoPath; }
  VQCString getStatusFifoPath() const { return mStatusFifoPath; }
  VQCString getScopeAgentCommandFifoPath() const { return mScopeAgentCommandFifoPath; }
  VQCString getScopeAgentOutputFifoPath() const { return mScopeAgentOutputFifoPath; }
  void setCspFilePath(VQCString const& acrPath) { mCspFilePath = acrPath; }
  void setSubAgentOutFifoPath(VQCString const& acrPath) { mSubAgentOutFifoPath = acrPath; }
  void setCommandFifoPath(VQCString const& acrPath) { mCommandFifoPath = acrPath; }
  void setSubAgentInFifoPath(VQCString const& acrPath) { mSubAgentInFifoPath = acrPath; }
  void setStatusFifoPath(VQCString const& acrPath) { mStatusFifoPath = acrPath; }
  void setScopeAgentCommandFifoPath(VQCString const& acrPath) { mScopeAgentCommandFifoPath = acrPath; }
  void setScopeAgentOutputFifoPath(VQCString const& acrPath) { mScopeAgentOutputFifoPath = acrPath; }

  // The numbers of the framework's lists, for tests and the joining steps.
  unsigned int numberOfReaders() const { return mReaders.numberOfElements(); }
  unsigned int numberOfWriters() const { return mWriters.numberOfElements(); }
  unsigned int numberOfThreadComponents() const { return mThreadComponents.numberOfElements(); }

 private:
  // Start-up steps, in the order init runs them.
  void initNap();
  void initBufferManager();
  void initNumericIdManager();
  void initConditionals();
  void initIpcObjects();
  void initRequestIpc();
  void initCommandIpc();
  void initResponseIpc();
  void initOutputIpc();
  void initBufferQueues();
  void initErrorUtility();
  void initLatencyFeatureModule();
  void initScopeFeatureModule();
  void initGenericFeatureModule();
  void __initFeatureModule(VQCSensorFeatureModule* apModule, char const* acpName);
  void initHeartbeatHandler();
  void initRequestHandler();
  void initPreTree();
  void initScsiInterface();
  void initDataManager();
  void initThreadComponents();
  void initResponseHandler();
  void initWorker();
  void initTreeRefresherHandler();
  void initQuillonDataPoller();
  void initSampleLatencyPoller();
  void initCommandHandler();
  void initDiskstatsParser();
  void initPostTree();
  void initScopeAgentInputIpc();
  void initScopeAgentOutputIpc();
  void initScopeAgentIf();
  void __addConditional(char const* acpName);
  void __addThread(VQCThreadComponent* apComponent);
  // Places the component at its thread number, whatever joined before it:
  // numbers below it that nothing holds yet are kept as empty slots (the
  // framework starts no thread for them), and an empty slot at the number is
  // filled. A number that a component already holds is a programming error.
  void __placeThread(unsigned int acNumber, VQCThreadComponent* apComponent);

  // Shutdown steps, in the order destroy runs them.
  void destroyFeatureModules();
  void __destroyFeatureModule(unsigned int acType, char const* acpName);
  void shutDownScopeAgentIf();
  void destroyIpc();
  void destroyRequestIpc();
  void destroyCommandIpc();
  void destroyScopeAgentInputIpc();
  void destroyResponseIpc();
  void destroyOutputIpc();
  void destroyScopeAgentOutputIpc();

  // Rewrites the file without the key's lines, plus acpLine when not null.
  void __rewriteCollectorFile(VQCString const& acrKey, char const* acpLine);
  VQCString __collectorFilePath(char const* acpName) const;

  VQCPointer<VQCScsiInquiry> mScsiInquiry;
  VQCPointer<VQCScsiIoHandler> mScsiIoHandler;
  VQCPointer<VQCSensorDataManager> mDataManager;
  VQCPointer<VQCSensorScopeProvider> mScopeProvider;
  VQCPointer<VQCSensorQAPIAdapterRegistry> mQAPIAdapterRegistry;
  VQCSensorTreeUserRegistry mTreeUserRegistry;
  VQCPointer<VQCSensorIoTree> mIoTree;
  VQCPointer<VQCSensorDataController> mDataController;
  VQCPointer<VQCSensorDiskstatsParser> mDiskstatsParser;
  VQCPointer<VQCSensorCapturedDataSource> mCapturedDataSource;
  VQCPointer<VQCSensorFeatureModuleRegistry> mFeatureModuleRegistry;
  VQCPointer<VQCCspManager> mNapManager;
  VQCPointer<VQCSensorErrorUtility> mErrorUtility;
  VQCPointer<VQCSensorProgrammedStateHandler> mProgrammedStateHandler;
  VQCPointer<VQCSensorCollectorInformation> mCollectorInformation;
  VQCPointer<VQCMutex> mCollectorInformationMutex;
  VQCPointer<VQCNapCapability> mNapCapability;
  bool mQuvFcSupported;
  bool mQuvAdapters;
  bool mMultipathActive;
  VQCString mCspFilePath;
  VQCString mSubAgentOutFifoPath;
  VQCString mCommandFifoPath;
  VQCString mSubAgentInFifoPath;
  VQCString mStatusFifoPath;
  VQCString mCollectorFilePath;
  VQCString mScopeAgentCommandFifoPath;
  VQCString mScopeAgentOutputFifoPath;
  VQSLatencyProgramming mLatencyProgramming;
  VQCPointer<VQCMutex> mLatencyMutex;
  // Keeps the worker's and the command thread's rewrites of the backup file apart.
  VQCPointer<VQCMutex> mCollectorFileMutex;
};

#endif
