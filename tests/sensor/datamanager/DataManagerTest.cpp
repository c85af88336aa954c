// The data manager end to end: the tree built from the simulated SAN
// through the real libHBAAPI and SG_IO path, GetData answers read back with
// the independent captured-data reader, and refreshes applied in between.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "CapturedDataReader.h"
#include "DataTestUtil.h"
#include "NapTypes.h"
#include "SanTopologyTestUtil.h"
#include "SensorDataManager.h"
#include "TestSupport.h"

namespace {

using quvtest::Bytes;
using quvtest::CdUnit;

// One answer as the Collector reads it: the contexts by tag, each with its
// descriptor bytes and number of records, and the end-of-data response.
struct Answer {
  std::map<std::uint8_t, std::multiset<Bytes> > mContexts;
  std::map<Bytes, size_t> mRecords;
  size_t mUnits = 0;
  size_t count(std::uint8_t acTag) const {
    auto lIt = mContexts.find(acTag);
    return lIt == mContexts.end() ? 0 : lIt->second.size();
  }
  // Every context of the tag is there once.
  bool eachOnce(std::uint8_t acTag) const {
    auto lIt = mContexts.find(acTag);
    return lIt != mContexts.end() &&
           std::set<Bytes>(lIt->second.begin(), lIt->second.end()).size() == lIt->second.size();
  }
};

class DataManagerTest : public ::testing::Test {
 protected:
  static constexpr unsigned int cRequest = 0x01020304;

  DataManagerTest() : mAddress(quvtest::testAddress()) {}

  void SetUp() override { mSan.enter(); }

  VQCSensorDataManager& manager() {
    if (!mManager) mManager.reset(new VQCSensorDataManager(&mFlags, quvtest::napManager(), mParts.get()));
    return *mManager;
  }
  // The start-up's first build and the refresher's later ones.
  void refresh() {
    VQCSensorDataManager& lrManager = manager();
    lrManager.gatherSanInfo();
    lrManager.getIoTree()->lockForRefresh();
    lrManager.build();
    if (!lrManager.isDeltaEmpty()) lrManager.handleDelta();
    lrManager.getIoTree()->unlockAfterRefresh();
    lrManager.clearSanInfo();
  }
  Answer getData() {
    VQCList<VQCPointer<VQCBuffer> > lResponses;
    // Records up to time 2000, each its own.
    manager().getCapturedData(0, 0, 0, 2000, 0, 1, 1, cRequest, mAddress, lResponses);
    Answer lAnswer;
    EXPECT_GE(lResponses.size(), 4u);
    size_t lIndex = 0;
    for (VQCPointer<VQCBuffer> const& lrBuffer : lResponses) {
      Bytes const lBytes = quvtest::bytesOf(lrBuffer);
      if (++lIndex == lResponses.size()) {
        EXPECT_EQ(VQRT_GetData, lBytes.at(8));
        EXPECT_EQ(VQRST_EndOfData, lBytes.at(10));
        break;
      }
      CdUnit const lUnit = quvtest::parseUnit(lBytes);
      EXPECT_EQ(cRequest, lUnit.requestNumber);
      ++lAnswer.mUnits;
      for (auto const& lrVector : lUnit.vectors) {
        for (auto const& lrContext : lrVector.contexts) {
          lAnswer.mContexts[lrContext.tag].insert(lrContext.descriptor);
          for (auto const& lrData : lrContext.dataVectors)
            lAnswer.mRecords[lrContext.descriptor] += lrData.records.size();
        }
      }
    }
    return lAnswer;
  }
  VQCPointer<VQCSensorIoPath> pathTo(std::string const& acrDevice) {
    VQCSensorIoTree& lrTree = *manager().getIoTree();
    for (auto lIt = lrTree.beginIoPaths(); lIt != lrTree.endIoPaths(); ++lIt) {
      if (std::string(lIt->second->getLunDisplayName().get()).find(acrDevice) != std::string::npos) return lIt->second;
    }
    throw std::runtime_error("no path to " + acrDevice);
  }
  // The snapshots of every object an answer would carry, taken and released
  // again, with the trace pair an operator reads on either branch.
  void expectSnapshotsTraced() {
    quvtest::LogCapture lLog;
    manager().createSnapshots(0, 0, 0, 2000, 0);
    manager().clearSnapshots();
    EXPECT_EQ(1u, lLog.count({" -T- createSnapshots ", " Entered"}));
    EXPECT_EQ(1u, lLog.count({" -T- createSnapshots ", " Left"}));
  }

  quvtest::SimulatedSan mSan;
  VQCSensorTopologyFlags mFlags;
  quvtest::DiscoveryParts mParts;
  VQCPointer<VQCIpAddress> mAddress;
  std::unique_ptr<VQCSensorDataManager> mManager;
};

TEST_F(DataManagerTest, AnAnswerCarriesEveryInitiatorAndPathOnce) {
  quvtest::GeneratedSan lSan = quvtest::generateSan(mSan.file(""), 5, 12, 2);
  mSan.writeScenario(lSan.mScenario);
  refresh();
  ASSERT_EQ(120u, manager().getIoTree()->numberOfIoPaths());
  Answer const lAnswer = getData();
  EXPECT_EQ(2u, lAnswer.count(VQCSST_FcInitiator));
  EXPECT_EQ(0u, lAnswer.count(VQCSST_ScsiLun));
  EXPECT_EQ(120u, lAnswer.count(VQCSST_IoPath));
  EXPECT_TRUE(lAnswer.eachOnce(VQCSST_FcInitiator));
  EXPECT_TRUE(lAnswer.eachOnce(VQCSST_IoPath));
  EXPECT_GT(lAnswer.mUnits, 3u);
  EXPECT_EQ(0u, manager().getDataController()->getTotalSize());
  expectSnapshotsTraced();
}

TEST_F(DataManagerTest, WithMultipathTheLunsWithAPseudoDeviceAndThePathsComeOnce) {
  quvtest::GeneratedSan lSan = quvtest::generateSan(mSan.file(""), 2, 3, 2);
  mSan.writeScenario(lSan.mScenario);
  // Five of the six LUNs have a pseudo device.
  std::vector<std::pair<std::string, std::string> > lPseudo;
  for (unsigned int lTarget = 0; lTarget < 2; ++lTarget)
    for (unsigned int lLun = 0; lLun < 3; ++lLun) {
      if (lTarget == 1 && lLun == 2) continue;
      char lNaa[32];
      std::snprintf(lNaa, sizeof lNaa, "60060160%04x%04x", lTarget, lLun);
      lPseudo.push_back({lNaa, "emcpower" + std::to_string(lTarget * 3 + lLun)});
    }
  mParts.setPowerPath(lPseudo);
  refresh();
  ASSERT_TRUE(mFlags.isMultipathActive());
  Answer const lAnswer = getData();
  EXPECT_EQ(2u, lAnswer.count(VQCSST_FcInitiator));
  EXPECT_EQ(5u, lAnswer.count(VQCSST_ScsiLun));
  EXPECT_EQ(12u, lAnswer.count(VQCSST_IoPath));
  EXPECT_TRUE(lAnswer.eachOnce(VQCSST_ScsiLun));
  EXPECT_TRUE(lAnswer.eachOnce(VQCSST_IoPath));
  expectSnapshotsTraced();
}

// A path whose target went away stays obsolete, with its records, until an
// answer has carried it; then it is gone.
TEST_F(DataManagerTest, DeletedPathsStayWithTheirDataUntilTheNextAnswer) {
  quvtest::ScenarioWriter lWriter(mSan);
  lWriter.line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .map("simfc-0", "sdb", 2, 0, "6006016000000002")
      .write();
  refresh();
  getData();

  // Three records on the path that goes, one on the one that stays.
  for (std::uint32_t lTime = 1001; lTime <= 1003; ++lTime) pathTo("sdb")->record(quvtest::latencyData(3), lTime);
  pathTo("sda")->record(quvtest::latencyData(4), 1000);
  quvtest::ScenarioWriter(mSan)
      .line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .write();
  refresh();
  ASSERT_EQ(1u, manager().getIoTree()->numberOfObsoleteIoPaths());
  // A second refresh before any answer keeps it obsolete.
  refresh();
  ASSERT_EQ(1u, manager().getIoTree()->numberOfObsoleteIoPaths());

  Answer const lWith = getData();
  ASSERT_EQ(2u, lWith.count(VQCSST_IoPath));
  EXPECT_TRUE(lWith.eachOnce(VQCSST_IoPath));
  EXPECT_EQ(0u, manager().getIoTree()->numberOfObsoleteIoPaths());
  EXPECT_EQ(0u, manager().getIoTree()->numberOfObsoleteFcTargets());
  EXPECT_EQ(0u, manager().getIoTree()->numberOfObsoleteScsiLuns());

  Answer const lWithout = getData();
  ASSERT_EQ(1u, lWithout.count(VQCSST_IoPath));
  Bytes const lKept = *lWithout.mContexts.at(VQCSST_IoPath).begin();
  std::multiset<Bytes> lGone = lWith.mContexts.at(VQCSST_IoPath);
  lGone.erase(lKept);
  ASSERT_EQ(1u, lGone.size());
  // The deleted path came with its records.
  EXPECT_EQ(lWith.mRecords.at(lKept) + 2, lWith.mRecords.at(*lGone.begin()));
}

// An answer waits while a refresh holds the tree, and then encodes the tree
// the refresh left.
TEST_F(DataManagerTest, AnAnswerWaitsForARefreshInProgress) {
  quvtest::ScenarioWriter(mSan)
      .line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "6006016000000001")
      .write();
  refresh();
  VQCSensorDataManager& lrManager = manager();
  lrManager.gatherSanInfo();
  lrManager.getIoTree()->lockForRefresh();
  std::atomic<bool> lDone(false);
  Answer lAnswer;
  std::thread lWorker([&] {
    lAnswer = getData();
    lDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(lDone);
  lrManager.build();
  lrManager.getIoTree()->unlockAfterRefresh();
  lrManager.clearSanInfo();
  lWorker.join();
  EXPECT_TRUE(lDone);
  EXPECT_EQ(1u, lAnswer.count(VQCSST_IoPath));
}

TEST_F(DataManagerTest, AnEmptyTreeAnswersThreeBareUnitsAndTheEnd) {
  VQCList<VQCPointer<VQCBuffer> > lResponses;
  manager().getCapturedData(0, 0, 0, 0, 0, 1, 1, cRequest, mAddress, lResponses);
  ASSERT_EQ(4u, lResponses.size());
  auto lIt = lResponses.begin();
  for (int i = 0; i < 3; ++i, ++lIt) {
    CdUnit const lUnit = quvtest::parseUnit(quvtest::bytesOf(*lIt));
    EXPECT_EQ(1u, lUnit.elementCount);
  }
  EXPECT_EQ(VQRST_EndOfData, quvtest::bytesOf(*lIt).at(10));
}

// A LUN identified by its NAA designator has no former id: the designator's
// bytes read as the same text the LUN id is, so its paths carry the id alone,
// whatever case the scenario wrote it in.
TEST_F(DataManagerTest, ALunIdentifiedByItsNaaCarriesNoFormerId) {
  quvtest::ScenarioWriter(mSan)
      .line("adapter simfc-0 2000000000000001 1000000000000001")
      .map("simfc-0", "sda", 1, 0, "600601600000A001")
      .map("simfc-0", "sdb", 2, 0, "600601600000b002")
      .write();
  refresh();
  Answer const lAnswer = getData();
  ASSERT_EQ(2u, lAnswer.count(VQCSST_IoPath));
  std::string lTexts;
  for (Bytes const& lrDescriptor : lAnswer.mContexts.at(VQCSST_IoPath))
    lTexts.append(lrDescriptor.begin(), lrDescriptor.end()).push_back('|');
  EXPECT_NE(std::string::npos, lTexts.find("600601600000a001")) << lTexts;
  EXPECT_NE(std::string::npos, lTexts.find("600601600000b002")) << lTexts;
  EXPECT_EQ(std::string::npos, lTexts.find(":::")) << lTexts;
  EXPECT_EQ(std::string::npos, lTexts.find("600601600000A001")) << lTexts;
  EXPECT_THROW(manager().getOldUniqueLunId(VQCString("600601600000a001")), VQCNotFoundEx);
}

// A LUN without an identification page is known by its standard INQUIRY
// fields, and the fields' text as the LUN gave it is its former id: its
// path carries the former id, the separator and the LUN id.
TEST_F(DataManagerTest, ALunKnownByItsInquiryFieldsCarriesItsFormerId) {
  quvtest::ScenarioWriter lScenario(mSan);
  std::string const lDevice = lScenario.device("sdc");
  std::ofstream(lDevice).flush();
  lScenario.line("adapter simfc-0 2000000000000001 1000000000000001")
      .line("map simfc-0 " + lDevice + " 0 1 0 0x010001 5006016000000001 " + quvtest::targetPort(1) +
            " 0x0000000000000000")
      .line("device " + lDevice + " std=" + quvtest::standardInquiryHex("DGC", "RAID 5", "0531", "CK200") +
            " vpd83=missing")
      .write();
  refresh();
  Answer const lAnswer = getData();
  ASSERT_EQ(1u, lAnswer.count(VQCSST_IoPath));
  Bytes const& lrDescriptor = *lAnswer.mContexts.at(VQCSST_IoPath).begin();
  std::string const lText(lrDescriptor.begin(), lrDescriptor.end());
  EXPECT_NE(std::string::npos, lText.find("DGC:RAID 5:0531:CK200:::dgc:raid 5:0531:ck200")) << lText;
  EXPECT_EQ("DGC:RAID 5:0531:CK200",
            std::string(manager().getOldUniqueLunId(VQCString("dgc:raid 5:0531:ck200")).get()));
}

}  // namespace
