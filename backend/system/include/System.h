// VQCSystemInterface and VQCSystem: the process object of every daemon. It
// holds the daemon's name, version, host data, IPC readers and writers,
// conditionals, queues, lists, thread components, settings, buffer manager,
// numeric id manager and process instance manager, and carries the process
// life cycle as virtual operations. The framework (vq_system) drives the life
// cycle (SysInit, SystemMain) and provides the out-of-line members; the
// members defined here are compiled into every daemon.
#ifndef VQ_SYSTEM_SYSTEM_H
#define VQ_SYSTEM_SYSTEM_H

#include <iostream>
#include <list>
#include <memory>

#include <cstdlib>

#include "Buffer.h"
#include "BufferManager.h"
#include "CommandLineParser.h"
#include "Conditional.h"
#include "IpAddress.h"
#include "KeyValueFormatParser.h"
#include "Log.h"
#include "MultiType.h"
#include "Mutex.h"
#include "NumericIdManager.h"
#include "OperatingSystem.h"
#include "Pointer.h"
#include "ProcessInstanceManager.h"
#include "ProtocolHelper.h"
#include "Queueable.h"
#include "Reader.h"
#include "SynchList.h"
#include "SynchQueue.h"
#include "ThreadComponent.h"
#include "ThreadPool.h"
#include "VQList.h"
#include "VQMap.h"
#include "VQString.h"
#include "VQVector.h"
#include "Version.h"
#include "Writer.h"

class VQCSystemInterface {
 public:
  VQCSystemInterface();
  virtual ~VQCSystemInterface();

  void setInstallDir(char const* acpInstallDir) { mInstallDir = VQCString(acpInstallDir); }
  VQCString const& getInstallDir() const { return mInstallDir; }
  VQCString const& getPidFilePathStr() const { return mPidFilePathStr; }
  VQCString const& getConfFilePathStr() const { return mConfFilePathStr; }
  void setPidFilePathStr(VQCString const& acrPath) { mPidFilePathStr = acrPath; }
  void setConfFilePathStr(VQCString const& acrPath) { mConfFilePathStr = acrPath; }

 private:
  VQCString mInstallDir;
  VQCString mPidFilePathStr;
  VQCString mConfFilePathStr;
};

// State of the framework's out-of-line part that no daemon reaches: the
// started thread components by number and the latched signals of the
// conditionals.
class VQCSystemRuntime;
struct VQSSystemRuntimeDeleter {
  void operator()(VQCSystemRuntime* apRuntime) const;
};
// A new runtime; VQCNoMemoryEx when it cannot be allocated.
VQCSystemRuntime* VQNewSystemRuntime();

class VQCSystem : public VQCSystemInterface {
  static constexpr char const* cFile = "backend/system/include/System";

 public:
  typedef std::list<VQCPointer<VQCQueueable> > ListType;

  explicit VQCSystem(VQCString const& acrName)
      : VQCSystemInterface(),
        mName(acrName),
        mProcessInstanceManager(),
        mVersion(),
        mAddress(),
        mHostName("localhost"),
        mSetForExit(false),
        mOs(VQOS_Unknown),
        mOsVariant(""),
        mProtocolHelper(),
        mCommandLineParser(),
        mCmdLineArgDescs(10),
        mKeyValueFormatParser(),
        mSettings(),
        mBufferManager(),
        mNumericIdManager(),
        // Room for every thread component of the largest daemon, so that
        // registering components while others run never moves the table.
        mThreadComponents(cThreadComponentRoom),
        mThreadPools(1),
        mConditionals(7),
        mSynchQueues(5),
        mSynchLists(5),
        mReaders(5),
        mWriters(5),
        mAuxMutex(),
        mExitMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New),
        mSettingsMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New),
        mAddressMutex(new (std::nothrow) VQCMutex, VQPST_Individual, VQPAT_New),
        mBufferSizes(),
        mRuntime(VQNewSystemRuntime()) {
    VQ_TRACE("VQCSystem", cFile, "Entered");
    VQ_TRACE("VQCSystem", cFile, "Left");
  }

  virtual ~VQCSystem() {
    VQ_TRACE("~VQCSystem", cFile, "Entered");
    VQ_TRACE("~VQCSystem", cFile, "Left");
  }

  VQCSystem(VQCSystem const&) = delete;
  VQCSystem& operator=(VQCSystem const&) = delete;

  // Buffers of the buffer manager.
  virtual void getBuffer(unsigned int acSize, VQCPointer<VQCBuffer>& arBuffer) { mBufferManager->get(acSize, arBuffer); }
  virtual void reuseBuffer(VQCPointer<VQCBuffer>& arBuffer) { mBufferManager->reuse(arBuffer); }
  virtual void clearBuffer(VQCPointer<VQCBuffer>& arBuffer) { mBufferManager->reuse(arBuffer); }

  virtual void generateNumericId(unsigned int& arId);
  // Wakes the waiter on the numbered conditional; a signal given while
  // nobody waits is kept for the next wait.
  virtual void signal(unsigned int acConditionalNo);

  // The own address is set by one thread (the sensor's worker learns it from
  // a request) while others read it, so it is read and replaced under its
  // mutex and handed out as a copy of the pointer.
  virtual VQCPointer<VQCIpAddress> getAddress() const {
    VQCMutexGuard lGuard(*mAddressMutex);
    // An empty pointer cannot be copied; an empty one is made anew.
    if (mAddress != 0) return mAddress;
    return VQCPointer<VQCIpAddress>();
  }
  virtual bool isSetForExit() const {
    mExitMutex->lock();
    bool lSetForExit = mSetForExit;
    mExitMutex->unlock();
    return lSetForExit;
  }
  virtual void setAddress(VQCPointer<VQCIpAddress> const& acrAddress) {
    VQCMutexGuard lGuard(*mAddressMutex);
    mAddress = acrAddress;
  }
  virtual VQCString& getHostName() { return mHostName; }
  virtual void setForExit() {
    mExitMutex->lock();
    mSetForExit = true;
    mExitMutex->unlock();
  }
  virtual VQEOperatingSystem getOs() { return mOs; }
  virtual VQCString& getOsVariant() { return mOsVariant; }
  virtual VQCPointer<VQCVersion>& getVersion() { return mVersion; }
  virtual VQCPointer<VQCReader>& getReader(unsigned int acReaderNo) {
    VQ_ASSERT(acReaderNo < this->mReaders.numberOfElements(), "acReaderNo < this->mReaders.numberOfElements()",
              "getReader", cFile);
    return mReaders.get(acReaderNo);
  }
  virtual VQCPointer<VQCWriter>& getWriter(unsigned int acWriterNo) {
    VQ_ASSERT(acWriterNo < this->mWriters.numberOfElements(), "acWriterNo < this->mWriters.numberOfElements()",
              "getWriter", cFile);
    return mWriters.get(acWriterNo);
  }
  virtual VQCPointer<VQCProtocolHelper>& getProtocolHelper() { return mProtocolHelper; }

  // Life cycle; the daemons override these and call the base from theirs.
  virtual void preInit();
  virtual void init();
  virtual void postDestroy();
  virtual void destroy();
  virtual void processCommandLine(int argc, char** argv);
  virtual void setCmdLineArgDescs();
  virtual void processConfigFile(VQCString const& acrPath);

  virtual void displayVersionAndExit() {
    std::cout << mName.get() << " v" << mVersion->getVersion().get();
    std::cout.flush();
    exit(0);
  }
  virtual void displayHelpAndExit() {
    displayHelp();
    std::cout.flush();
    exit(0);
  }
  virtual void displayHelp();

  // Instance management over the pid file.
  virtual bool isAnInstanceRunning() { return mProcessInstanceManager->isAnInstanceRunning(); }
  virtual void markAsRunning() { mProcessInstanceManager->markAsRunning(); }
  virtual void killRunningInstance() { mProcessInstanceManager->killRunningInstance(); }
  virtual void exitInstanceManagement() { mProcessInstanceManager->exitInstanceManagement(); }
  virtual void getProcStatus(VQCString acName) { mProcessInstanceManager->getProcStatus(acName); }

  virtual void returnNumericId(unsigned int const& acrId);
  virtual void createThreads();
  // Starts every thread component not started yet. An empty slot (a thread
  // number held for a component that is not part of the program) is passed.
  virtual void startThreads();
  // Starts the numbered thread component now (once).
  virtual void startThread(unsigned int acThreadNo);

  virtual void postThreadsInit() {}

  // Waits until every started thread component has ended.
  virtual void waitForThreads();
  // Tells the system and every thread component to stop and wakes every
  // waiter on a conditional.
  virtual void makeThreadsToExit();
  // True while the numbered thread component's thread runs its procedure.
  virtual bool isInited(unsigned int acThreadNo) const;
  // Waits for a signal on the numbered conditional; returns early when the
  // threads are told to exit.
  virtual void wait(unsigned int acConditionalNo);
  // As wait, bounded: VQCTimeOutEx when the seconds pass without a signal.
  virtual void timedWait(unsigned int acConditionalNo, unsigned int acSeconds);
  // One whole message through the protocol helper.
  virtual void send(unsigned int acWriterNo, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount);
  virtual void receive(unsigned int acReaderNo, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount);
  // Returns when the numbered reader has a message; VQCTimeOutEx when the
  // seconds pass or the threads are told to exit first.
  virtual void waitForActivity(unsigned int acReaderNo, unsigned int acSeconds);
  // Returns when the numbered queue holds an element; VQCTimeOutEx when the
  // seconds pass or the threads are told to exit first.
  virtual void waitOnEmptyQueue(unsigned int acQueueNo, unsigned int acSeconds);
  virtual void enqueue(unsigned int acQueueNo, VQCPointer<VQCQueueable> const& acrItem);
  virtual VQCPointer<VQCQueueable> dequeue(unsigned int acQueueNo);
  virtual VQCPointer<VQCQueueable> queueFront(unsigned int acQueueNo);
  virtual void queueClear(unsigned int acQueueNo);
  virtual bool isQueueEmpty(unsigned int acQueueNo);
  virtual void waitOnEmptyList(unsigned int acListNo, unsigned int acSeconds);
  virtual void enlist(unsigned int acListNo, VQCPointer<VQCQueueable> const& acrItem);
  virtual void enlistFront(unsigned int acListNo, VQCPointer<VQCQueueable> const& acrItem);
  virtual VQCPointer<VQCQueueable> delist(unsigned int acListNo);
  virtual VQCPointer<VQCQueueable> delistBack(unsigned int acListNo);
  virtual VQCPointer<VQCQueueable> listFront(unsigned int acListNo);
  virtual void listClear(unsigned int acListNo);
  virtual unsigned int listSize(unsigned int acListNo);
  virtual bool isListEmpty(unsigned int acListNo);
  // Removes the element at the iterator; the iterator then names the next.
  virtual void listErase(unsigned int acListNo, ListType::iterator& arPosition);
  virtual ListType::const_iterator listBegin(unsigned int acListNo) const;
  virtual ListType::const_iterator listEnd(unsigned int acListNo) const;
  virtual ListType::iterator listBegin(unsigned int acListNo);
  virtual ListType::iterator listEnd(unsigned int acListNo);

  // Settings.
  virtual void applySettings();
  // The settings are read by one thread while another sets them (the
  // sensor's worker reads what its text commands set), so every access holds
  // the settings mutex. A value is replaced by a new object, never changed in
  // place, so a value handed out stays as it was.
  virtual void getSetting(VQCString const& acrName, VQCPointer<VQCMultiType>& arValue) {
    VQCMutexGuard lGuard(*mSettingsMutex);
    arValue = mSettings.get(acrName);
  }
  // Adds a new setting; a name already there raises VQCExistsEx.
  virtual void addSetting(VQCString const& acrName, VQCPointer<VQCMultiType> const& acrValue) {
    VQCMutexGuard lGuard(*mSettingsMutex);
    mSettings.insert(acrName, acrValue);
  }
  // The options, then the configuration file: the one -c names, else the
  // default path (getConfFilePathStr) when a file is there.
  virtual void processCommandLineArguments();
  // Reads a configuration file as the framework's settings: "key = value"
  // lines, '#' comments. "LogMaxSize" (bytes, 65536 to 4294967295) and
  // "LogKeptFiles" (1 to 99) become settings that applySettings applies;
  // other keys are warned about (log and standard error) and ignored. A
  // file that cannot be read (absent, not a regular file, over 64 KiB) or
  // holds a bad line or value raises VQCInvalidEx naming the file and line.
  void readConfigurationFile(VQCString const& acrPath);

  virtual void createStartUpEvent() {}
  virtual void createShutDownEvent() {}

  // Leaves the parent through VQCParentExitEx; the child goes on detached
  // from the terminal, in the working directory, with the three standard
  // streams on the given paths.
  virtual void systemDaemonize(VQCString acWorkingDir, VQCString acStdIn, VQCString acStdOut, VQCString acStdErr);
  virtual void destroyThreads();

  // Sets a setting in place: the value of a name already there is replaced,
  // a new name is added. Repeated commands (a second -d or log-level command)
  // go through here.
  void setSetting(VQCString const& acrName, VQCPointer<VQCMultiType> const& acrValue) {
    VQCMutexGuard lGuard(*mSettingsMutex);
    mSettings.set(acrName, acrValue);
  }
  bool hasSetting(VQCString const& acrName) const {
    VQCMutexGuard lGuard(*mSettingsMutex);
    return mSettings.hasKey(acrName);
  }

  // Creates (server ends) and opens every registered fifo end; ends that are
  // open already stay as they are. The life cycle calls it after init, so a
  // daemon's init may register its fifo ends without opening them.
  void openRegisteredChannels();

  // As waitForActivity by number, for a reader at hand.
  void waitForActivity(VQCPointer<VQCReader>& arReader, unsigned int acSeconds);
  // As waitForActivity, but false instead of VQCTimeOutEx: for the threads
  // that wait again every period.
  bool awaitActivity(unsigned int acReaderNo, unsigned int acSeconds);
  bool awaitActivity(VQCPointer<VQCReader>& arReader, unsigned int acSeconds);

  VQCString const& getName() const { return mName; }
  bool hasProcessInstanceManager() const { return mProcessInstanceManager != 0; }
  VQCPointer<VQCCommandLineParser>& getCommandLineParser() { return mCommandLineParser; }
  VQCPointer<VQCNumericIdManager>& getNumericIdManager() { return mNumericIdManager; }
  VQCPointer<VQCBufferManager>& getBufferManager() { return mBufferManager; }
  VQCList<unsigned int>& getBufferSizes() { return mBufferSizes; }

  // Room reserved for thread components.
  static constexpr unsigned int cThreadComponentRoom = 16;

 protected:
  VQCString mName;
  VQCPointer<VQCProcessInstanceManager> mProcessInstanceManager;
  VQCPointer<VQCVersion> mVersion;
  VQCPointer<VQCIpAddress> mAddress;
  VQCString mHostName;
  bool mSetForExit;
  VQEOperatingSystem mOs;
  VQCString mOsVariant;
  VQCPointer<VQCProtocolHelper> mProtocolHelper;
  VQCPointer<VQCCommandLineParser> mCommandLineParser;
  VQCVector<VQSCommandLineArgumentDesc> mCmdLineArgDescs;
  VQCPointer<VQCKeyValueFormatParser> mKeyValueFormatParser;
  VQCMap<VQCString, VQCPointer<VQCMultiType> > mSettings;
  VQCPointer<VQCBufferManager> mBufferManager;
  VQCPointer<VQCNumericIdManager> mNumericIdManager;
  VQCVector<VQCPointer<VQCThreadComponent> > mThreadComponents;
  VQCVector<VQCPointer<VQCThreadPool> > mThreadPools;
  VQCVector<VQCPointer<VQCConditional> > mConditionals;
  VQCVector<VQCPointer<VQCSynchQueue> > mSynchQueues;
  VQCVector<VQCPointer<VQCSynchList> > mSynchLists;
  VQCVector<VQCPointer<VQCReader> > mReaders;
  VQCVector<VQCPointer<VQCWriter> > mWriters;
  VQCPointer<VQCMutex> mAuxMutex;
  VQCPointer<VQCMutex> mExitMutex;
  VQCPointer<VQCMutex> mSettingsMutex;
  VQCPointer<VQCMutex> mAddressMutex;
  VQCList<unsigned int> mBufferSizes;

 private:
  VQCSystemRuntime& __runtime() const;

  std::unique_ptr<VQCSystemRuntime, VQSSystemRuntimeDeleter> mRuntime;
};

#endif
