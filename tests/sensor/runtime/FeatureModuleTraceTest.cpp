// The feature-module framework on a system object without a daemon: a
// registration refused for one type of its list registers none of them, the
// latency module's stop ends the Quillon poller's latency collection, and
// the trace lines ("Entered"/"Left" at level 128) that an operator reads at
// the sensor's default log code, one table of operations and their lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "SensorFeatureModule.h"
#include "SensorFeatureModuleRegistry.h"
#include "SensorProgrammedStateHandler.h"
#include "SensorQuillonDataPoller.h"
#include "SensorSampleLatencyQapiAdapter.h"
#include "SensorSystem.h"
#include "SensorSystemTestDir.h"
#include "TestSupport.h"

namespace {

// A module that registers the list it is given.
class ListedModule : public VQCSensorFeatureModule {
 public:
  ListedModule(VQCSensorSystem* apSystem, std::vector<unsigned int> const& acrTypes)
      : VQCSensorFeatureModule(apSystem, true), mTypes(acrTypes) {}
  void registerFeatureModule() override {
    VQCVector<unsigned int> lTypes(static_cast<unsigned int>(mTypes.size()));
    for (unsigned int lType : mTypes) lTypes.add(lType);
    VQCSensorFeatureModule::registerFeatureModule(lTypes);
  }
  void init() override {}
  void stop() override {}
  void processMessage(VQCPointer<VQCNapRequestMessage> const&, unsigned int, VQSFeatureModuleResult&) override {}
  void processMessage(char const*) override {}

 private:
  std::vector<unsigned int> mTypes;
};

// The sensor's system object with its thread table open to the test.
class TestSensorSystem : public VQCSensorSystem {
 public:
  TestSensorSystem() : VQCSensorSystem(VQCString("quv-sn")) {}
  using VQCSensorSystem::mThreadComponents;
};

class FeatureModules : public ::testing::Test {
 protected:
  void SetUp() override {
    sensortest::placeInTestDir(system, dir);
    system.initProgrammedStateHandler();
    system.initFeatureModules();
  }
  void TearDown() override { sensortest::leaveTestDir(); }

  VQCPointer<VQCSensorFeatureModule> module(unsigned int aType) {
    VQCPointer<VQCSensorFeatureModule> lModule;
    system.getFeatureModuleRegistry()->get(aType, lModule);
    return lModule;
  }

  quvtest::TempDir dir;
  TestSensorSystem system;
};

// The duplicate comes last in the list: the types before it must not be
// left registered (a module registered for them would be deleted twice, by
// the registry and by the caller that still owns the refused module).
TEST_F(FeatureModules, ARegistrationWithOneTypeTakenRegistersNoneOfItsTypes) {
  for (unsigned int lTaken = 1; lTaken <= 7; ++lTaken) EXPECT_TRUE(system.getFeatureModuleRegistry()->has(lTaken));
  ListedModule* lpModule = new ListedModule(&system, {8, 9, VQRT_GetData, 10});
  quvtest::LogCapture lLog;
  try {
    lpModule->registerFeatureModule();
    ADD_FAILURE() << "registered over a taken type";
  } catch (VQCRepeatEx const& e) {
    EXPECT_EQ(11u, e.getCode());
  }
  delete lpModule;
  for (unsigned int lType : {8u, 9u, 10u}) EXPECT_FALSE(system.getFeatureModuleRegistry()->has(lType)) << lType;
  EXPECT_EQ(1u, lLog.count({" -E- registerFeatureModule ", "The feature module for the message type 4is already set"}));
  // The module of the taken type is still the generic one, and serves.
  EXPECT_NE(nullptr, dynamic_cast<VQCSensorFeatureModule*>(module(VQRT_GetData).get()));
}

// Stopping the latency module at shutdown disables the poller's latency
// collection, so no collection at a later boundary asks a stopped provider.
TEST_F(FeatureModules, LatencyStopDisablesTheQuillonPollersLatencyCollection) {
  system.initQAPIAdapters();
  VQCPointer<VQCSensorQuillonDataPoller> lPoller(new VQCSensorQuillonDataPoller(&system, 3600));
  while (system.mThreadComponents.numberOfElements() < VQSTN_QuillonDataPoller) system.mThreadComponents.addDefault();
  system.mThreadComponents.add(VQCPointer<VQCThreadComponent>(lPoller));
  lPoller->enable(VQQF_Latency);
  lPoller->enable(VQQF_Scope);
  module(VQRT_SetLatencyParams)->stop();
  EXPECT_FALSE(lPoller->isEnabled(VQQF_Latency));
  // Scope collection is the scope module's to stop.
  EXPECT_TRUE(lPoller->isEnabled(VQQF_Scope));
}

TEST_F(FeatureModules, OperationsTraceEnteredAndLeft) {
  struct Row {
    char const* what;
    std::function<void()> run;
    // Method names whose "Entered" and "Left" lines the operation writes.
    std::vector<char const*> traced;
  };
  Row const rows[] = {
      {"registry lookups",
       [this] {
         system.getFeatureModuleRegistry()->has(VQRT_GetData);
         system.getFeatureModuleRegistry()->has(99);
       },
       {"has"}},
      {"registry destruction",
       [] {
         VQCSensorFeatureModuleRegistry* lpRegistry = new VQCSensorFeatureModuleRegistry;
         delete lpRegistry;
       },
       {"~VQCSensorFeatureModuleRegistry"}},
      {"programmed state",
       [] {
         VQCSensorProgrammedStateHandler lHandler;
         lHandler.setAsProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature);
         EXPECT_TRUE(lHandler.isProgrammed(VQCSensorProgrammedStateHandler::cScopeFeature));
       },
       {"setAsProgrammed", "isProgrammed"}},
      {"generic module stop and init",
       [this] {
         module(VQRT_GetData)->stop();
         module(VQRT_GetData)->init();
       },
       {"stop", "init"}},
      {"generic module backup line", [this] { module(VQRT_GetData)->processMessage("ANY line\n"); },
       {"processMessage"}},
      {"sample-latency adapter capabilities",
       [this] {
         VQCSensorSampleLatencyQapiAdapter lAdapter(&system);
         std::uint32_t lCapabilities = 0;
         lAdapter.getQapiCapabilities(lCapabilities);
         EXPECT_EQ(21u, lCapabilities);
       },
       {"getQapiCapabilities"}},
  };
  for (Row const& row : rows) {
    SCOPED_TRACE(row.what);
    quvtest::LogCapture lLog;
    row.run();
    for (char const* lpMethod : row.traced) {
      std::string const lMethod = std::string(" -T- ") + lpMethod + " ";
      EXPECT_LE(1u, lLog.count({lMethod, " Entered"})) << lpMethod;
      EXPECT_EQ(lLog.count({lMethod, " Entered"}), lLog.count({lMethod, " Left"})) << lpMethod;
    }
  }
}

}  // namespace
