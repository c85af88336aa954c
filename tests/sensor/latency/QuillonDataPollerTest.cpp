// The two pollers. The Quillon data poller: the boundaries it chooses, the
// deferred latency programming at a boundary of its period, and, on its own
// thread with a wall clock put just before a boundary, the collection at that
// boundary followed by the answer to an immediate GetData, also when woken
// twice and collecting early. The sample-latency poller on its own thread over
// a diskstats file that the test advances.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DiskstatsFixture.h"
#include "Exceptions.h"
#include "SensorCollectionHost.h"
#include "SensorLatencyData.h"
#include "SensorQuillonDataPoller.h"
#include "SensorSampleLatencyPollerThread.h"
#include "SynchQueue.h"
#include "SystemTestSupport.h"
#include "TestSupport.h"
#include "TopologyTestUtil.h"

namespace {

// What the poller asked of the providers and tree users, in order.
class Calls {
 public:
  void add(std::string const& call) {
    std::lock_guard<std::mutex> guard(mMutex);
    mCalls.push_back(call);
  }
  std::vector<std::string> get() {
    std::lock_guard<std::mutex> guard(mMutex);
    return mCalls;
  }
  void clear() {
    std::lock_guard<std::mutex> guard(mMutex);
    mCalls.clear();
  }

 private:
  std::mutex mMutex;
  std::vector<std::string> mCalls;
};

// A latency provider that records its calls and, as the sample-latency
// adapter does, hands each programming to a real sample-latency poller.
class RecordingAdapter : public VQCSensorQuillonApiInterface {
 public:
  RecordingAdapter(Calls& calls, VQCPointer<VQCSensorSampleLatencyPoller> const& sampler)
      : VQCSensorQuillonApiInterface(0), mCalls(calls), mSampler(sampler) {}
  void registerQAPI() override {}
  void setLatencyParams(uint8_t type, uint32_t base, uint32_t step) override {
    mSampler->setBuckets(type, base, step);
    mCalls.add("program " + std::to_string(type) + "/" + std::to_string(base) + "/" + std::to_string(step));
  }
  void setScopeParams(uint32_t) override {}
  void getLatencyData(uint32_t time) override { mCalls.add("latency " + std::to_string(time)); }
  void getScopeData(uint32_t time) override { mCalls.add("scope " + std::to_string(time)); }
  void stopLatencyCollection() override {}
  void stopScopeCollection() override {}
  void getQapiCapabilities(uint32_t& capabilities) override { capabilities = 1 | 4 | 16; }

 private:
  Calls& mCalls;
  VQCPointer<VQCSensorSampleLatencyPoller> mSampler;
};

// The scope provider of a stalled scope agent: it gives its exchange up. As
// the real one does while it files records, it takes the data controller,
// which the collection must not hold during the exchange.
class StalledScopeAdapter : public VQCSensorQuillonApiInterface {
 public:
  StalledScopeAdapter(Calls& calls, VQCPointer<VQCSensorDataController> const& controller)
      : VQCSensorQuillonApiInterface(0), mCalls(calls), mController(controller) {}
  void registerQAPI() override {}
  void setLatencyParams(uint8_t, uint32_t, uint32_t) override {}
  void setScopeParams(uint32_t) override {}
  void getLatencyData(uint32_t) override {}
  void getScopeData(uint32_t time) override {
    mCalls.add("scope " + std::to_string(time));
    mController->lock();
    mController->unlock();
    throw VQCTimeOutEx("Sensor-Agent: no response within 10 seconds", 110);
  }
  void stopLatencyCollection() override {}
  void stopScopeCollection() override {}
  void getQapiCapabilities(uint32_t& capabilities) override { capabilities = 2 | 8 | 32; }

 private:
  Calls& mCalls;
  VQCPointer<VQCSensorDataController> mController;
};

// The scope provider while the sensor stops during its exchange: the stop
// comes, and the exchange gives up with the halt it raises then.
class StoppedScopeAdapter : public VQCSensorQuillonApiInterface {
 public:
  explicit StoppedScopeAdapter(std::function<void()> stop) : VQCSensorQuillonApiInterface(0), mStop(stop) {}
  void registerQAPI() override {}
  void setLatencyParams(uint8_t, uint32_t, uint32_t) override {}
  void setScopeParams(uint32_t) override {}
  void getLatencyData(uint32_t) override {}
  void getScopeData(uint32_t) override {
    mStop();
    throw VQCShutDownEx("Aborting as system shutdown is initiated", 0);
  }
  void stopLatencyCollection() override {}
  void stopScopeCollection() override {}
  void getQapiCapabilities(uint32_t& capabilities) override { capabilities = 2 | 8 | 32; }

 private:
  std::function<void()> mStop;
};

class RecordingTreeUser : public VQCSensorIoTreeUser {
 public:
  explicit RecordingTreeUser(Calls& calls) : mCalls(calls) {}
  void handleInitial(VQCPointer<VQCSensorIoTree> const&) override {}
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const&) override {}
  void commitDelta() override { mCalls.add("commit"); }

 private:
  Calls& mCalls;
};

// The process object the poller runs in: conditionals, the task queue, a
// registry with the recording adapter, a tree with the recording user.
class Host : public quvtest::TestSystem, public VQCSensorCollectionHost {
 public:
  Host()
      : mRegistry(new VQCSensorQAPIAdapterRegistry),
        mTree(new VQCSensorIoTree),
        mController(new VQCSensorDataController(0x100000)),
        mProgramming() {
    addConditionals(8);
    mSynchQueues.add(VQCPointer<VQCSynchQueue>(new VQCSynchQueue));
    mRegistry->add(2, VQCPointer<VQCSensorQuillonApiInterface>(new RecordingAdapter(calls, sampler)));
    mUsers.add(VQCPointer<VQCSensorIoTreeUser>(new RecordingTreeUser(calls)));
  }
  VQCPointer<VQCSensorQAPIAdapterRegistry> const& getQAPIAdapterRegistry() const override { return mRegistry; }
  VQCSensorTreeUserRegistry& getTreeUserRegistry() override { return mUsers; }
  VQCPointer<VQCSensorIoTree> const& getIoTree() const override { return mTree; }
  VQCPointer<VQCSensorDataController> const& getDataController() const override { return mController; }
  VQCPointer<VQCSensorLatencyCountersProvider> getLatencyCountersProvider() const override { return counters; }
  bool hasFc() const override { return fc; }
  void computeTimeZoneOffset() override {}
  VQSLatencyProgramming getLatencyProgramming() const override {
    std::lock_guard<std::mutex> guard(mMutex);
    return mProgramming;
  }
  void setLatencyParams(unsigned char flags, unsigned int period, unsigned char type, unsigned int base,
                        unsigned int step) override {
    std::lock_guard<std::mutex> guard(mMutex);
    mProgramming = VQSLatencyProgramming{flags, period, type, base, step};
  }

  // FC support with the provider of a stalled scope agent.
  void addStalledScopeAgent() {
    fc = true;
    mRegistry->add(3, VQCPointer<VQCSensorQuillonApiInterface>(new StalledScopeAdapter(calls, mController)));
  }

  // FC support with the provider of a scope agent whose exchange the stop
  // cuts short.
  void addScopeAgentCutShortByTheStop() {
    fc = true;
    mRegistry->add(3, VQCPointer<VQCSensorQuillonApiInterface>(new StoppedScopeAdapter([this] { makeThreadsToExit(); })));
  }

  Calls calls;
  VQCPointer<VQCSensorSampleLatencyPoller> sampler{new VQCSensorSampleLatencyPoller(3, false)};
  VQCPointer<VQCSensorLatencyCountersProvider> counters;
  bool fc = false;

 private:
  VQCPointer<VQCSensorQAPIAdapterRegistry> mRegistry;
  VQCSensorTreeUserRegistry mUsers;
  VQCPointer<VQCSensorIoTree> mTree;
  VQCPointer<VQCSensorDataController> mController;
  mutable std::mutex mMutex;
  VQSLatencyProgramming mProgramming;
};

// The wall clock moved by whole seconds that a test chooses.
std::atomic<long long> gOffset{0};
uint64_t shiftedClock() { return VQWallClockMicroseconds() + gOffset.load() * 1000000; }

TEST(QuillonDataPoller, BoundariesAre900SecondsApartAndStrictlyIncrease) {
  VQCSensorQuillonDataPoller poller(0, 3600);
  uint32_t const b = 1800000000u;  // a multiple of 900
  struct Row {
    uint32_t last;  // the boundary passed last (0: none)
    uint64_t now;
    uint32_t boundary, wait;
  } const rows[] = {
      {0, b - 450, b, 450},       // 10:07:30 collects at 10:15:00
      {0, b - 1, b, 1},
      {0, b, b + 900, 900},       // exactly on a boundary: the next one
      {b, b + 3, b + 900, 897},
      {b, b - 2, b + 900, 902},   // collected early (a second signal): not again
      {b, b - 900, b + 900, 1800},  // the wall clock was set back
  };
  for (Row const& row : rows) {
    poller.passBoundary(row.last);
    uint32_t wait = 0;
    EXPECT_EQ(row.boundary, poller.nextBoundary(row.now, wait)) << row.last << " " << row.now;
    EXPECT_EQ(row.wait, wait) << row.last << " " << row.now;
  }
}

// While the tree refresher holds the tree (on a thread of its own, as in the
// sensor), a collection files its data but leaves the tree users' commit to
// a later one: it never waits for the refresh, and never commits a delta the
// refresh is still writing.
TEST(QuillonDataPoller, ACollectionWhileTheTreeIsBusyFilesTheDataAndSkipsTheCommit) {
  Host host;
  VQCSensorQuillonDataPoller poller(&host, 3600);
  poller.enable(VQQF_Latency);
  uint32_t const b = 1800000000u;
  std::atomic<bool> held{false};
  std::atomic<bool> release{false};
  std::thread refresher([&] {
    host.getIoTree()->lockForRefresh();
    held = true;
    while (!release) std::this_thread::yield();
    host.getIoTree()->unlockAfterRefresh();
  });
  while (!held) std::this_thread::yield();
  poller.collect(host, host, b);
  EXPECT_EQ((std::vector<std::string>{"latency " + std::to_string(b)}), host.calls.get());
  release = true;
  refresher.join();
  host.calls.clear();
  poller.collect(host, host, b + 900);
  EXPECT_EQ((std::vector<std::string>{"latency " + std::to_string(b + 900), "commit"}), host.calls.get());
  // The collection released the tree and the data controller.
  EXPECT_TRUE(host.getIoTree()->tryLock());
  host.getIoTree()->unlock();
}

TEST(QuillonDataPoller, ADeferredProgrammingTakesEffectAtTheBoundaryOfItsPeriod) {
  quvtest::LogCapture log;
  Host host;
  VQCSensorQuillonDataPoller poller(&host, 3600);
  poller.enable(VQQF_Latency);
  host.sampler->setBuckets(2, 0, 1);
  uint32_t const hour = 3600u * 500000u;
  struct Row {
    unsigned char flags, type;
    uint32_t boundary;
    std::vector<std::string> calls;
    bool pendingAfter;
  } const rows[] = {
      {1, 2, hour - 900, {"latency " + std::to_string(hour - 900), "commit"}, true},
      {1, 2, hour, {"program 2/10/5", "latency " + std::to_string(hour), "commit"}, false},
      {2, 2, hour, {"latency " + std::to_string(hour), "commit"}, true},
      // A bad programming left pending all the same: dropped at its boundary
      // before any provider sees it, and the collection goes on.
      {1, 3, hour, {"latency " + std::to_string(hour), "commit"}, false},
  };
  for (Row const& row : rows) {
    host.setLatencyParams(row.flags, 3600, row.type, 10, 5);
    host.calls.clear();
    poller.collect(host, host, row.boundary);
    EXPECT_EQ(row.calls, host.calls.get()) << int(row.flags) << " " << row.boundary;
    EXPECT_EQ(row.pendingAfter, host.getLatencyProgramming().mSearchType != 0) << int(row.flags) << " " << row.boundary;
    // The programming in force keeps sampling: a refused one never turns it off.
    EXPECT_TRUE(host.sampler->isEnabled()) << int(row.flags) << " " << row.boundary;
  }
  EXPECT_EQ(1u, log.count({"Deferred latency programming refused"}));
  // Each bad layout the poller would refuse is refused before it reaches it.
  for (auto const& bad : {std::vector<uint32_t>{1, 0, 214748365}, std::vector<uint32_t>{2, 0, 8192},
                          std::vector<uint32_t>{0, 10, 5}}) {
    host.setLatencyParams(1, 3600, static_cast<unsigned char>(bad[0]), bad[1], bad[2]);
    host.calls.clear();
    poller.collect(host, host, hour);
    EXPECT_EQ((std::vector<std::string>{"latency " + std::to_string(hour), "commit"}), host.calls.get()) << bad[0];
    EXPECT_TRUE(host.sampler->isEnabled()) << bad[0];
  }
}

// A scope agent that does not answer fails the scope collection alone: the
// latency data and the commits are in, the failure is logged, the pending
// immediate GetData is answered, and nothing stops the poller.
TEST(QuillonDataPoller, AFailedScopeCollectionLeavesTheRestOfTheCollection) {
  quvtest::LogCapture log;
  Host host;
  host.addStalledScopeAgent();
  VQCSensorQuillonDataPoller poller(&host, 3600);
  poller.enable(VQQF_Latency);
  poller.enable(VQQF_Scope);
  VQCPointer<VQCBuffer> request(new VQCBuffer(8, 0));
  poller.doImmediateCollection(request);
  uint32_t const boundary = 1800000000u;
  EXPECT_NO_THROW(poller.collect(host, host, boundary));
  std::string const b = std::to_string(boundary);
  EXPECT_EQ((std::vector<std::string>{"latency " + b, "scope " + b, "commit"}), host.calls.get());
  EXPECT_EQ(1u, log.count({"Scope data collection failed, no scope records at " + b}));
  EXPECT_EQ(1u, log.count({"Data Collection --- END"}));
  ASSERT_FALSE(host.isQueueEmpty(0));
  EXPECT_EQ(static_cast<VQCQueueable*>(request.get()), host.dequeue(0).get());
}

// A poller with latency enabled on its own thread, the wall clock put some
// seconds before a boundary; the thread is stopped and the clock put back at
// the end, also when a test fails.
struct RunningPoller {
  RunningPoller(Host& arHost, long long secondsBefore) : host(arHost) {
    long long const real = static_cast<long long>(VQWallClockMicroseconds() / 1000000u);
    boundary = (real / 900 + 10) * 900;
    gOffset = boundary - secondsBefore - real;
    poller = VQCPointer<VQCSensorQuillonDataPoller>(new VQCSensorQuillonDataPoller(&host, 3600, shiftedClock));
    poller->enable(VQQF_Latency);
    host.mThreadComponents.add(VQCPointer<VQCThreadComponent>(poller));
    host.startThreads();
  }
  ~RunningPoller() {
    host.makeThreadsToExit();
    host.waitForThreads();
    gOffset = 0;
  }
  Host& host;
  long long boundary = 0;
  VQCPointer<VQCSensorQuillonDataPoller> poller;
};

TEST(QuillonDataPollerThreads, AnImmediateGetDataIsAnsweredAfterTheCollectionAtTheBoundary) {
  Host host;
  RunningPoller running(host, 2);
  VQCPointer<VQCSensorQuillonDataPoller> const& poller = running.poller;
  long long const boundary = running.boundary;
  VQCPointer<VQCBuffer> first(new VQCBuffer(8, 0));
  VQCPointer<VQCBuffer> second(new VQCBuffer(8, 0));
  // A later request replaces an earlier one not yet answered.
  poller->doImmediateCollection(first);
  poller->doImmediateCollection(second);
  EXPECT_TRUE(quvtest::waitFor([&] { return !host.isQueueEmpty(0); }, 15000));
  EXPECT_EQ((std::vector<std::string>{"latency " + std::to_string(boundary), "commit"}), host.calls.get());
  EXPECT_EQ(poller->isSetForImmediateCollection(), false);
  VQCPointer<VQCQueueable> answered = host.dequeue(0);
  EXPECT_EQ(static_cast<VQCQueueable*>(second.get()), answered.get());
  EXPECT_TRUE(host.isQueueEmpty(0));
}

// Woken during its wait and again during the rest of it (a SetCollectionPeriod
// and then an immediate GetData), the poller collects at once, ten minutes
// early, and files the data under the boundary it was waiting for.
TEST(QuillonDataPollerThreads, AnEarlyCollectionCarriesTheBoundaryItWaitedFor) {
  quvtest::LogCapture log;
  Host host;
  RunningPoller running(host, 600);
  long long const boundary = running.boundary;
  // A signal before the wait begins is kept, so each one ends the wait it follows.
  EXPECT_TRUE(quvtest::waitFor([&] { return log.count({"Next data collection scheduled at"}) == 1; }, 5000));
  host.signal(4);
  EXPECT_TRUE(quvtest::waitFor([&] { return log.count({"Sleep for"}) == 1; }, 5000));
  VQCPointer<VQCBuffer> request(new VQCBuffer(8, 0));
  running.poller->doImmediateCollection(request);
  EXPECT_TRUE(quvtest::waitFor([&] { return !host.isQueueEmpty(0); }, 5000));
  EXPECT_EQ((std::vector<std::string>{"latency " + std::to_string(boundary), "commit"}), host.calls.get());
  EXPECT_EQ(1u, log.count({"Data Collection --- BEGIN   " + std::to_string(boundary)}));
  EXPECT_EQ(static_cast<VQCQueueable*>(request.get()), host.dequeue(0).get());
}

// A stop while the collection waits for the scope agent ends the exchange
// with a halt; the poller ends as it does for any stop, with no error line.
TEST(QuillonDataPollerThreads, AStopDuringTheScopeExchangeEndsThePollerAsAStop) {
  quvtest::LogCapture log;
  Host host;
  host.addScopeAgentCutShortByTheStop();
  RunningPoller running(host, 2);
  running.poller->enable(VQQF_Scope);
  EXPECT_TRUE(quvtest::waitFor(
      [&] { return log.count({"Exiting Quillon Data Poller Thread as it is marked for exit."}) == 1; }, 15000));
  EXPECT_EQ(0u, log.count({"Exiting Quillon Poller with error"}));
}

TEST(SampleLatencyPollerThreads, SamplesOnceProgrammedUntilTheThreadsAreStopped) {
  quvtest::DiskstatsFile file;
  // Written whole and renamed into place, so the poller never reads half a file.
  quvtest::DiskCounters sda = {1000, 5000, 0, 0, 8000, 0};
  auto advance = [&] {
    sda.reads += 10, sda.readMs += 30, sda.sectorsRead += 80;  // 10 reads of 4 KiB, 3 ms each
    std::ofstream(file.path() + ".new", std::ios::trunc) << quvtest::diskstatsLine("sda", sda);
    std::rename((file.path() + ".new").c_str(), file.path().c_str());
  };
  advance();
  Host host;
  VQCPointer<VQCSensorDiskstatsParser> parser(new VQCSensorDiskstatsParser(false, file.path().c_str()));
  host.counters = VQCPointer<VQCSensorLatencyCountersProvider>(parser);
  VQCPointer<VQCSensorSampleLatencyPollerThread> poller(new VQCSensorSampleLatencyPollerThread(&host, 1, false));
  quvtest::Topology topology;
  topology.users.add(VQCPointer<VQCSensorIoTreeUser>(parser));
  topology.users.add(VQCPointer<VQCSensorIoTreeUser>(poller));
  quvtest::SanLayout san;
  san.initiators = {0x2100000000000001ull};
  san.paths.push_back(quvtest::PathLayout{0x2100000000000001ull, 0x5000000000000001ull, "L1", "/dev/sda", "disk"});
  topology.build(san);
  VQCPointer<VQCSensorIoPath> path = topology.tree->getIoPath(quvtest::pathKey(san.paths[0]).c_str());
  host.mThreadComponents.add(VQCPointer<VQCThreadComponent>(poller));
  host.startThreads();
  poller->setBuckets(VQST_Linear, 0, 1000);
  uint32_t time = 0;
  bool sampled = quvtest::waitFor(
      [&] {
        advance();
        host.getDataController()->lock();
        poller->getLatencyData(topology.tree, time += 900);
        host.getDataController()->unlock();
        for (VQCPointer<VQCSensorDataRecord> const& record : path->getDataset(VQSFT_Latency)->getRecords()) {
          VQCPointer<VQCSensorLatencyData> data(record->getData());
          if (data->getIoCount() > 0) {
            EXPECT_EQ(3000u, data->getTrueLatency());
            EXPECT_EQ(8u, data->getAverageIoSize());
            EXPECT_EQ(data->getIoCount(), data->getBuckets()[3]);
            return true;
          }
        }
        return false;
      },
      10000);
  EXPECT_TRUE(sampled);
  host.makeThreadsToExit();
  host.waitForThreads();
  EXPECT_FALSE(poller->isInited());
}

}  // namespace
