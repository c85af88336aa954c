// quv-td: a small daemon on the process framework, used by the tests. It has
// the options of the system's daemons (-h -v -s -D -d -b), -p naming a peer's
// pid file to watch, and -f, with which init fails after it started a thread. Its threads:
//   0 heartbeat: every -b seconds (default 3600) renews its own pid file and,
//     with -p, checks the peer's; a peer that is gone stops the daemon;
//   1 worker: waits on conditional 1 for up to 1200 s at a time, a period
//     that may change; nothing signals it, so only a stop ends its waits;
//   2 ticker: started by init itself; waits 240 s at a time on conditional 2;
//   3 echo (with -e): answers every message on fifo quv-td-in.fifo with the
//     same message on quv-td-out.fifo. init registers the two fifo server
//     ends without opening them; the framework creates and opens them.
#include <cstdlib>
#include <iostream>

#include "CommonHeartbeat.h"
#include "DaemonMain.h"
#include "ConditionTimedWaitThreadComponent.h"
#include "ConditionVariableTimedWaitThreadComponent.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterServer.h"
#include "TimedWaitThreadComponent.h"
#include "Exceptions.h"
#include "Log.h"
#include "System.h"
#include "SystemMain.h"

namespace {

constexpr char const* cDaemonFile = "tests/system/testdaemon";

// These are declared ahead because init hands them to the components, while the body of
// sHeartbeatThread needs the complete class below.
void* sHeartbeatThread(void* apArgs);
void* sWorkerThread(void* apArgs);
void* sTickerThread(void* apArgs);
void* sEchoThread(void* apArgs);

// The tables of the base class are filled by position, and the positions are the contract with the
// thread procedures: component 2 must be the ticker, conditional 0 belongs to the heartbeat, and
// reader 0 and writer 0 are the echo thread's fifo ends. Adding an entry in front of another
// shifts these numbers.
class VQCTestDaemonSystem : public VQCSystem {
 public:
  explicit VQCTestDaemonSystem(VQCString const& acrName) : VQCSystem(acrName) {}
  ~VQCTestDaemonSystem() override {}

  // Registers each option with its kind, either a bare flag or one that carries a value. init
  // looks up -e, -f and -p later by the same spelling.
  void setCmdLineArgDescs() override {
    static char const* const scFlags[] = {"-h", "-v", "-s", "-f", "-e"};
    static char const* const scValues[] = {"-D", "-d", "-b", "-p", "-c"};
    for (char const* lpOption : scFlags) __add(VQCLA_Flag, lpOption);
    for (char const* lpOption : scValues) __add(VQCLA_Value, lpOption);
  }

  // The order matters: the install directory comes from the environment, both file paths are built
  // from it, and the process instance manager is then constructed from the finished pid file path.
  // getenv gives null for an unset variable, so the pointer is asserted before it is used.
  void preInit() override {
    setDefaultLogCode(0x3f);
    setDefaultHbTimeout(3600);
    char const* lpDir = getenv("VQ_QUV_SENSOR_DIR");
    VQ_ASSERT(lpDir != 0, "lpDir!=NULL", "preInit", cDaemonFile);
    setInstallDir(lpDir);
    setPidFilePathStr(getInstallDir() + "/quv-td.pid");
    setConfFilePathStr(getInstallDir() + "/quv-td.conf");
    VQCSystem::preInit();
    VQCPointer<VQCProcessInstanceManager> lManager(new (std::nothrow) VQCProcessInstanceManager(getPidFilePathStr()),
                                                   VQPST_Individual, VQPAT_New);
    mProcessInstanceManager = lManager;
    VQCPointer<VQCVersion> lVersion(new (std::nothrow) VQCVersion(1, 0, 0, 7), VQPST_Individual, VQPAT_New);
    mVersion = lVersion;
  }

  void init() override {
    VQCSystem::init();
    // Defaults set in init, as the sensor sets its own: -b and -d, when
    // given, keep their values.
    setDefaultHbTimeout(3600);
    setDefaultLogCode(0x3f);
    VQ_LOG(VQLL_Notice, "-N-", "init", cDaemonFile, "Heartbeat period %u s, log code 0x%x", getHbTimeout(),
           getLogCode());
    // Creates conditionals 0, 1 and 2, the numbers in the three lists below. They must exist
    // before startThread(2), since the ticker begins waiting on conditional 2 as soon as it runs.
    for (int lIndex = 0; lIndex < 3; ++lIndex) {
      VQCPointer<VQCConditional> lConditional(new (std::nothrow) VQCConditional, VQPST_Individual, VQPAT_New);
      mConditionals.add(lConditional);
    }
    // Static storage keeps these lists valid after init returns, for as long as the threads run.
    static unsigned int const scHeartbeat[] = {0};
    static unsigned int const scWorker[] = {1};
    static unsigned int const scTicker[] = {2};
    // The period is read once, here: with -b 5 the component is built with a wait time of 5,
    // otherwise with the default of 3600.
    VQCPointer<VQCThreadComponent> lHeartbeat(
        new (std::nothrow) VQCConditionTimedWaitThreadComponent(sHeartbeatThread, "TestHeartbeat", this, scHeartbeat,
                                                                1, getHbTimeout()),
        VQPST_Individual, VQPAT_New);
    mThreadComponents.add(lHeartbeat);
    VQCPointer<VQCThreadComponent> lWorker(
        new (std::nothrow) VQCConditionVariableTimedWaitThreadComponent(sWorkerThread, "TestWorker", this, scWorker, 1,
                                                                        1200),
        VQPST_Individual, VQPAT_New);
    mThreadComponents.add(lWorker);
    VQCPointer<VQCThreadComponent> lTicker(
        new (std::nothrow) VQCConditionTimedWaitThreadComponent(sTickerThread, "TestTicker", this, scTicker, 1, 240),
        VQPST_Individual, VQPAT_New);
    mThreadComponents.add(lTicker);
    // The argument is the position in mThreadComponents, so the ticker has to be the third
    // component added. From here on a thread is running while init goes on, and a later exception
    // leaves init with that thread still alive. The heartbeat and the worker are only registered
    // at this point.
    startThread(2);
    // Without -e both channel tables stay empty and there is no component 3. With it, the fifo
    // ends become reader 0 and writer 0, the numbers sEchoThread passes to waitForActivity,
    // receive and send.
    if (mCommandLineParser->hasArgument("-e")) {
      VQCPointer<VQCReader> lIn(new (std::nothrow) VQCNamedPipeReaderServer(getInstallDir() + "/quv-td-in.fifo", 2),
                                VQPST_Individual, VQPAT_New);
      mReaders.add(lIn);
      VQCPointer<VQCWriter> lOut(new (std::nothrow) VQCNamedPipeWriterServer(getInstallDir() + "/quv-td-out.fifo", 1),
                                 VQPST_Individual, VQPAT_New);
      mWriters.add(lOut);
      VQCPointer<VQCThreadComponent> lEcho(
          new (std::nothrow) VQCTimedWaitThreadComponent(sEchoThread, "TestEcho", this, 3), VQPST_Individual,
          VQPAT_New);
      mThreadComponents.add(lEcho);
    }
    // Thrown after the ticker has started and, with -e, after the fifo ends are registered, so the
    // failure path has both to deal with. A -p given together with -f is not evaluated.
    if (mCommandLineParser->hasArgument("-f")) throw VQCOpenFailedEx("Cannot open the test channel", VQEC_OpenFailed);
    // -p names the peer's pid file, absolute or in the install directory.
    if (mCommandLineParser->hasArgument("-p")) {
      VQCString lPeer = mCommandLineParser->getArgument("-p");
      // With an install directory of /opt/quv, "-p peer.pid" gives /opt/quv/peer.pid, while "-p
      // /run/peer.pid" is kept as it is. The heartbeat thread reads this member once when it
      // starts, so that thread must not be started before this assignment.
      mPeerPidFile = lPeer.get()[0] == '/' ? lPeer : getInstallDir() + "/" + lPeer.get();
    }
  }

  // May run with empty channel tables, either because -e was not given or because init ended
  // early, so the counts are checked before reader 0 or writer 0 is fetched. Each fifo end is
  // closed before it is destroyed, and the base class has its turn last.
  void destroy() override {
    VQCNamedPipeReaderServer* lpIn =
        mReaders.numberOfElements() > 0 ? dynamic_cast<VQCNamedPipeReaderServer*>(getReader(0).get()) : 0;
    if (lpIn != 0) {
      lpIn->close();
      lpIn->destroy();
    }
    VQCNamedPipeWriterServer* lpOut =
        mWriters.numberOfElements() > 0 ? dynamic_cast<VQCNamedPipeWriterServer*>(getWriter(0).get()) : 0;
    if (lpOut != 0) {
      lpOut->close();
      lpOut->destroy();
    }
    VQCSystem::destroy();
  }

  // The defaults shown for -d and -b come from the getters, so they are the values held at the
  // time of the call.
  void displayHelp() override {
    std::cout << mName.get() << " -[hvsDdbpfe] VALUE" << std::endl;
    std::cout << "  -h             : Shows this help" << std::endl;
    std::cout << "  -v             : Prints version" << std::endl;
    std::cout << "  -s             : Shut down running test daemon" << std::endl;
    std::cout << "  -D true|false  : Run as daemon (default: true)" << std::endl;
    std::cout << "  -d {number}    : Debug level (default: " << getLogCode() << ")" << std::endl;
    std::cout << "  -b {number}    : Heartbeat Timeout (default: " << getHbTimeout() << ")" << std::endl;
    std::cout << "  -p {file}      : Peer pid file to watch" << std::endl;
    std::cout << "  -f             : Fail during initialisation" << std::endl;
    std::cout << "  -e             : Echo messages from quv-td-in.fifo to quv-td-out.fifo" << std::endl;
  }

  void processConfigFile(VQCString const&) override { throw VQCNotImplementedEx("Not Implemented", VQEC_NotImplemented); }

  VQCString const& getPeerPidFile() const { return mPeerPidFile; }

 private:
  // The descriptor starts zeroed, so fields not set here hold zero. snprintf cuts an option that
  // is too long for the field and still terminates it.
  void __add(unsigned char acKind, char const* acpOption) {
    VQSCommandLineArgumentDesc lDesc = {};
    lDesc.kind = acKind;
    snprintf(lDesc.option, sizeof lDesc.option, "%s", acpOption);
    mCmdLineArgDescs.add(lDesc);
  }

  // Empty unless -p was given; sHeartbeatThread takes the empty string to mean that there is no
  // peer to check.
  VQCString mPeerPidFile;
};

// Each round waits, renews the daemon's own pid file and then checks the peer. The wait comes
// first, so with -b 5 the first renewal comes about 5 s after the start, unless a signal on
// conditional 0 brings it forward.
void* sHeartbeatThread(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCTestDaemonSystem* lpSystem = dynamic_cast<VQCTestDaemonSystem*>(lpArgs->mpSystem);
  // The components inherit their thread component part virtually, and static_cast cannot go down
  // from a virtual base. A component of another type gives null, and the thread then ends at once.
  VQCConditionTimedWaitThreadComponent* lpComponent =
      dynamic_cast<VQCConditionTimedWaitThreadComponent*>(lpArgs->mpComponent);
  if (lpSystem == 0 || lpComponent == 0) return 0;
  VQCPointer<VQCString> lOwn(new (std::nothrow) VQCString(lpSystem->getPidFilePathStr()), VQPST_Individual, VQPAT_New);
  VQCSetHeartbeat lSet(lOwn);
  // Stays null without -p, and the loop then skips the peer check.
  VQCPointer<VQCCheckHeartbeat> lCheck;
  if (lpSystem->getPeerPidFile().size() > 0) {
    VQCPointer<VQCString> lPeer(new (std::nothrow) VQCString(lpSystem->getPeerPidFile()), VQPST_Individual,
                                VQPAT_New);
    VQCPointer<VQCCheckHeartbeat> lNew(new (std::nothrow) VQCCheckHeartbeat(lPeer, lpSystem), VQPST_Individual,
                                       VQPAT_New);
    lCheck = lNew;
  }
  // Running out of time is the normal end of a wait here, so the exception is swallowed; a signal
  // leads to the same work, only earlier.
  while (!lpComponent->isSetForExit()) {
    try {
      lpSystem->timedWait(0, lpComponent->getWaitTime());
    } catch (VQCTimeOutEx const&) {
    }
    // A stop also ends the wait. Without this second look the thread would renew the pid file and
    // check the peer once more during the shutdown.
    if (lpComponent->isSetForExit()) break;
    // A pid file that cannot be renewed would make this daemon look dead to a peer watching it, so
    // the failure stops all threads instead of being retried.
    try {
      lSet.SetHeartbeat();
    } catch (VQCClibUtimeFailedEx const&) {
      VQ_LOG(VQLL_Assert, "-H-", "sHeartbeatThread", cDaemonFile, "Failed in updating the status");
      lpSystem->makeThreadsToExit();
      return 0;
    }
    if (!(lCheck != 0)) continue;
    // The check has two stages. CheckStatus throws when the peer's heartbeat has failed;
    // getProcStatus then tells a peer that is merely late from one that is gone. If it returns,
    // the loop goes on and checks again next period; if it throws, the whole daemon stops.
    try {
      lCheck->CheckStatus();
    } catch (VQCHeartbeatFailedEx const&) {
      try {
        lCheck->getProcStatus();
        VQ_LOG(VQLL_Notice, "-N-", "sHeartbeatThread", cDaemonFile, "Peer alive, but not renewing its pid file");
      } catch (VQCClibGetProcStatusFailedEx const&) {
        VQ_LOG(VQLL_Assert, "-H-", "sHeartbeatThread", cDaemonFile, "Peer is gone, stopping");
        lpSystem->makeThreadsToExit();
        return 0;
      }
    }
  }
  VQ_LOG(VQLL_Notice, "-N-", "sHeartbeatThread", cDaemonFile, "Heartbeat thread set for exit");
  return 0;
}

// Waits on the component's conditional, a period at a time, until told to
// exit.
template <class Component>
void* sWaitLoop(void* apArgs, char const* acpWhat) {
  // The worker and the ticker share this loop and differ only in the component type, through which
  // the conditional and the wait time are reached.
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  Component* lpComponent = dynamic_cast<Component*>(lpArgs->mpComponent);
  if (lpSystem == 0 || lpComponent == 0) return 0;
  while (!lpComponent->isSetForExit()) {
    try {
      // The wait time is read anew each round, so a changed period takes effect with the next
      // wait, not the current one. A signal and a timeout both just lead back to the exit check.
      lpSystem->timedWait(lpComponent->getConditionals().get(0), lpComponent->getWaitTime());
    } catch (VQCTimeOutEx const&) {
    }
  }
  VQ_LOG(VQLL_Notice, "-N-", "sWaitLoop", cDaemonFile, "%s thread set for exit", acpWhat);
  return 0;
}

// The template argument has to be a type that the component built in init really has; otherwise
// the cast in sWaitLoop gives null and the thread ends without waiting.
void* sWorkerThread(void* apArgs) {
  return sWaitLoop<VQCConditionVariableTimedWaitThreadComponent>(apArgs, "Worker");
}

void* sTickerThread(void* apArgs) { return sWaitLoop<VQCConditionTimedWaitThreadComponent>(apArgs, "Ticker"); }

// Takes one message per round from reader 0 and sends it unchanged through writer 0.
void* sEchoThread(void* apArgs) {
  VQSThreadArgs* lpArgs = static_cast<VQSThreadArgs*>(apArgs);
  VQCSystem* lpSystem = dynamic_cast<VQCSystem*>(lpArgs->mpSystem);
  VQCTimedWaitThreadComponent* lpComponent = dynamic_cast<VQCTimedWaitThreadComponent*>(lpArgs->mpComponent);
  if (lpSystem == 0 || lpComponent == 0) return 0;
  while (!lpComponent->isSetForExit()) {
    try {
      // With the wait time of 3 given in init, a quiet channel brings the loop back to its exit
      // check every 3 s.
      lpSystem->waitForActivity(0, lpComponent->getWaitTime());
    } catch (VQCTimeOutEx const&) {
      continue;
    }
    // Declared inside the loop so that every round starts with an empty pointer and a count of 0,
    // with nothing left over from the message before.
    VQCPointer<VQCBuffer> lMessage;
    unsigned int lCount = 0;
    try {
      lpSystem->receive(0, lMessage, lCount);
    } catch (VQCReadFailedEx const& acrException) {
      // A bad message is dropped; the channel goes on.
      VQ_LOG(VQLL_Warning, "-W-", "sEchoThread", cDaemonFile, "Dropped a bad message: %s", acrException.what());
      continue;
    }
    // Reached only after a successful receive. It stands outside the try blocks, so an exception
    // from send leaves the procedure, and the framework answers that by stopping the system.
    lpSystem->send(0, lMessage, lCount);
  }
  VQ_LOG(VQLL_Notice, "-N-", "sEchoThread", cDaemonFile, "Echo thread set for exit");
  return 0;
}

// The entries are matched to the fields by position, so their order must follow the struct. The
// two texts with %s are formats that take one string each.
VQSDaemonExitTexts const scExitTexts = {cDaemonFile,
                                        {VQLL_Error, 0},
                                        {VQLL_Assert, "Test daemon exiting"},
                                        {VQLL_Info, 0},
                                        {VQLL_Info, "Got exit condition: '%s'"},
                                        {VQLL_Error, "Failed with error - %s, exiting abruptly"},
                                        2};

// Gives null when memory runs out, as new does not throw here. Because main passes the function
// and not an object, RunDaemonMain decides when the system is constructed.
VQCSystem* sCreateSystem() { return new (std::nothrow) VQCTestDaemonSystem("quv-td"); }

}  // namespace

int main(int argc, char** argv) {
  // Set before the first VQ_LOG, so that the starting line already goes to this file.
  setLogFilePath("quv-td.log");
  VQ_LOG(VQLL_Notice, "-N-", "main", cDaemonFile, "Starting the test daemon");
  return RunDaemonMain(argc, argv, sCreateSystem, scExitTexts);
}
