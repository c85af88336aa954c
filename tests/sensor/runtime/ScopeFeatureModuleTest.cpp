// The scope feature module and the FC vendor-API adapter on a sensor system
// object without a running daemon: programming through the real adapter and
// registry into a scope provider that counts its calls and refuses as many
// times as told, the backup-file line, the replay and the worker's retries.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "Exceptions.h"
#include "SensorFcVqApiQAPIAdapter.h"
#include "SensorScopeFeatureModule.h"
#include "SensorSystem.h"
#include "SensorSystemTestDir.h"
#include "TestSupport.h"

namespace {

// Refuses StartScope the first mRefusals times, as quv-sca does when an
// event registration fails.
class CountingScopeProvider : public VQCSensorScopeProvider {
 public:
  void startScope(std::uint32_t aLimit) override {
    ++mStarts;
    mLimit = aLimit;
    if (mStarts <= mRefusals) throw VQCNotAllowedEx("Sensor-Agent: Not Allowed", VQEC_NotAllowed);
  }
  void getScopeData(VQCPointer<VQCSensorIoTree> const&, std::uint32_t) override { ++mCollections; }
  void setCollectionPeriod(unsigned int) override {}
  void stop() override { ++mStops; }
  void shutDown() override {}

  unsigned int mRefusals = 0;
  unsigned int mStarts = 0;
  unsigned int mStops = 0;
  unsigned int mCollections = 0;
  std::uint32_t mLimit = 0;
};

class ScopeModule : public ::testing::Test {
 protected:
  void SetUp() override {
    sensortest::placeInTestDir(system, dir);
    system.initProgrammedStateHandler();
    module.enable();
    module.init();
  }
  void TearDown() override { sensortest::leaveTestDir(); }

  // The start-up's adapters, with or without FC support and adapters found.
  void adapters(bool aFc) {
    system.setQuvFcSupported(aFc);
    system.setQuvAdapters(aFc);
    system.initQAPIAdapters();
    system.setScopeProvider(VQCPointer<VQCSensorScopeProvider>(provider));
  }
  bool programmed() const {
    return system.getProgrammedStateHandler()->isProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature);
  }
  std::string backupFile() const { return quvtest::readFile(dir.file("collector-data")); }

  quvtest::TempDir dir;
  VQCSensorSystem system{VQCString("quv-sn")};
  VQCSensorScopeFeatureModule module{&system};
  VQCPointer<CountingScopeProvider> provider{new CountingScopeProvider};
};

TEST_F(ScopeModule, AFailedReplayIsRetriedByTheWorkerUntilScopeIsProgrammed) {
  adapters(true);
  provider->mRefusals = 2;
  // A retry before anything failed does nothing.
  module.processMessage(static_cast<char const*>(nullptr));
  EXPECT_EQ(0u, provider->mStarts);

  // The backup line's replay is refused: nothing programmed, no line.
  module.processMessage("SCOPE_EN\n");
  EXPECT_EQ(1u, provider->mStarts);
  EXPECT_FALSE(programmed());
  EXPECT_TRUE(module.isRetrySet());
  EXPECT_EQ(unsigned(VQCSensorScopeFeatureModule::cNotProgrammed), module.getScopeState());
  EXPECT_EQ("", backupFile());

  // The worker retries after each request while scope is not programmed.
  unsigned int retries = 0;
  while (!programmed() && retries < 10) {
    module.processMessage(static_cast<char const*>(nullptr));
    ++retries;
  }
  EXPECT_EQ(2u, retries);
  EXPECT_EQ(3u, provider->mStarts);
  EXPECT_EQ(1000u, provider->mLimit);
  EXPECT_EQ(unsigned(VQCSensorScopeFeatureModule::cProgrammed), module.getScopeState());
  EXPECT_EQ("SCOPE_EN\n", backupFile());

  // Programmed once with FC: a second programming is refused as a repeat.
  try {
    module.handleSetScopeParamsRequest(1, VQCPointer<VQCCspSetScopeParamsReq>());
    ADD_FAILURE() << "a duplicate programming was accepted";
  } catch (VQCRepeatEx const& e) {
    EXPECT_EQ(11u, e.getCode());
    EXPECT_STREQ("Refused Set Scope Params.. Already programmed", e.what());
  }
  EXPECT_EQ(3u, provider->mStarts);

  // Shutdown stops the providers once; a second stop is a repeat.
  module.stop();
  EXPECT_EQ(1u, provider->mStops);
  EXPECT_THROW(module.stop(), VQCRepeatEx);
}

TEST_F(ScopeModule, WithoutFcEveryProgrammingSucceedsAndReachesNoProvider) {
  adapters(false);
  for (int i = 0; i < 2; ++i) {
    module.handleSetScopeParamsRequest(1, VQCPointer<VQCCspSetScopeParamsReq>());
    EXPECT_TRUE(programmed());
    EXPECT_EQ("SCOPE_EN\n", backupFile());
  }
  EXPECT_EQ(0u, provider->mStarts);
  // Stop finds no scope-capable adapter and goes on.
  module.stop();
  EXPECT_EQ(0u, provider->mStops);
}

TEST_F(ScopeModule, NoScopeCapableAdapterWithFcFailsTheProgramming) {
  // The flags turn true after start-up made the adapters without the FC one.
  adapters(false);
  system.setQuvFcSupported(true);
  system.setQuvAdapters(true);
  EXPECT_THROW(module.handleSetScopeParamsRequest(1, VQCPointer<VQCCspSetScopeParamsReq>()), VQCNotFoundEx);
  EXPECT_FALSE(programmed());
  EXPECT_EQ("", backupFile());
}

TEST(FcVqApiAdapter, AnnouncesTheScopeOperationsAndRefusesTheOthers) {
  VQCSensorSystem system{VQCString("quv-sn")};
  system.setQuvFcSupported(true);
  system.setQuvAdapters(true);
  system.initQAPIAdapters();
  VQCPointer<VQCSensorQuillonApiInterface> adapter;
  system.getQAPIAdapterRegistry()->getUnique(VQRT_SetScopeParams, adapter);
  std::uint32_t capabilities = 0;
  adapter->getQapiCapabilities(capabilities);
  EXPECT_EQ(42u, capabilities);
  // The FC adapter is the only one of the scope bits; the sample-latency
  // adapter holds the latency bits.
  for (std::uint32_t bit : {2u, 8u, 32u}) {
    VQCPointer<VQCSensorQapiAdapterList> list;
    system.getQAPIAdapterRegistry()->getAllCapable(bit, list);
    ASSERT_EQ(1u, list->size()) << bit;
    EXPECT_TRUE(list->front() == adapter) << bit;
  }

  struct Row {
    std::function<void()> call;
    char const* text;
  } const rows[] = {
      {[&] { adapter->setLatencyParams(2, 10, 5); }, "setLatencyParams redo is not supported."},
      {[&] { adapter->getLatencyData(900); }, "getLatencyData operation is not supported."},
      {[&] { adapter->stopLatencyCollection(); }, "stopLatencyCollection not supported."},
  };
  for (Row const& row : rows) {
    try {
      row.call();
      ADD_FAILURE() << row.text;
    } catch (VQCNotSupportedEx const& e) {
      EXPECT_EQ(12u, e.getCode());
      EXPECT_STREQ(row.text, e.what());
    }
  }

  // No scope provider (the scope agent never joined): a failure of the
  // operation, not a fatal copy of an empty pointer.
  EXPECT_THROW(adapter->setScopeParams(1000), VQCNotFoundEx);
  EXPECT_THROW(adapter->stopScopeCollection(), VQCNotFoundEx);
  // A provider but no I/O tree (no data manager): nothing to file into.
  VQCPointer<CountingScopeProvider> provider(new CountingScopeProvider);
  system.setScopeProvider(VQCPointer<VQCSensorScopeProvider>(provider));
  EXPECT_THROW(adapter->getScopeData(900), VQCNotFoundEx);
  EXPECT_EQ(0u, provider->mCollections);
  adapter->setScopeParams(1000);
  EXPECT_EQ(1u, provider->mStarts);
}

}  // namespace
