// The HBA API wrapper and the REPORT LUNS exchange over the real libHBAAPI,
// which loads the simulated vendor library through a bind-mounted hba.conf.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "HbaapiAbs.h"
#include "LunMapping.h"
#include "SimulatedSan.h"
#include "WorldWideName.h"

namespace {

// Each map line gives one entry of simfc-0's target mapping, so the numbers the tests expect
// follow from these lines: four in all, three seen through port 1000000000000001 and one through
// 1000000000000002, which its port= field names. The raw answer of the last target has a list
// length of 0x18, or 24 bytes for three LUNs, but is itself only 18 bytes long.
char const* const cThreeAdapters =
    "adapter simfc-0 2000000000000001 1000000000000001,1000000000000002\n"
    "adapter simfc-1 2000000000000002 1000000000000003 open=fail\n"
    "adapter simfc-2 2000000000000003 1000000000000004 mapping=fail\n"
    "map simfc-0 /dev/null 0 1 0 0x010100 5000000000000001 5100000000000001 0\n"
    "map simfc-0 /dev/null 0 1 1 0x010100 5000000000000001 5100000000000001 0x0001000000000000\n"
    "map simfc-0 /dev/null 0 2 0 0x010200 5000000000000002 5100000000000002 0 port=1000000000000002\n"
    "reportluns 5100000000000002 3,7,300\n"
    "map simfc-0 /dev/null 0 3 0 0x010300 5000000000000003 5100000000000003 0\n"
    "reportluns 5100000000000003 raw=000000180000000000010000000000000002\n";

// Goes from the text form to the binary name and copies as many bytes as the wwn array holds,
// because an array member cannot be assigned.
HBA_WWN sWwn(char const* acpText) {
  VQCWorldWideName lName;
  lName.setStringForm(VQCString(acpText));
  HBA_WWN lWwn;
  std::memcpy(lWwn.wwn, lName.getBinaryForm(), sizeof lWwn.wwn);
  return lWwn;
}

// Searching backwards from position 0 can match only at the start of a line, so this counts lines
// by prefix. A bare "close" counts the closes of every handle, while "close " and a number narrows
// it to that handle.
size_t sCount(std::vector<std::string> const& acrLines, std::string const& acrPrefix) {
  return std::count_if(acrLines.begin(), acrLines.end(),
                       [&](std::string const& acrLine) { return acrLine.rfind(acrPrefix, 0) == 0; });
}

class HbaapiAbsTest : public ::testing::Test {
 protected:
  // Every test starts from this scenario. One that needs other adapters writes its own over it
  // before it loads the library.
  void SetUp() override {
    mSan.writeScenario(cThreeAdapters);
    mSan.enter();
  }
  // Loads the library and lets it list the adapters, as discovery does
  // before it opens one by name.
  void load(VQCHbaapiAbs& arHbaapi) {
    arHbaapi.HA_LoadLibrary();
    arHbaapi.HA_GetNumberOfAdapters();
  }
  quvtest::SimulatedSan mSan;
};

TEST_F(HbaapiAbsTest, OpensTheAdaptersThatOpenAndRefusesTheOneThatFails) {
  VQCHbaapiAbs lHbaapi;
  lHbaapi.HA_LoadLibrary();
  // The adapter that refuses to open is counted and named too; only opening it shows the failure.
  ASSERT_EQ(3u, lHbaapi.HA_GetNumberOfAdapters());
  VQCVector<VQCString> lNames(3);
  lHbaapi.HA_GetAdapterNames(3, lNames);
  ASSERT_EQ(3u, lNames.numberOfElements());
  EXPECT_STREQ("simfc-1", lNames[1].get());

  unsigned int lFirst = lHbaapi.HA_OpenAdapter(lNames[0].get());
  EXPECT_NE(0u, lFirst);
  EXPECT_THROW(lHbaapi.HA_OpenAdapter(lNames[1].get()), VQCHbaapiEx);
  unsigned int lThird = lHbaapi.HA_OpenAdapter(lNames[2].get());
  EXPECT_NE(lFirst, lThird);

  HBA_ADAPTERATTRIBUTES* lpAttributes = lHbaapi.HA_GetAdapterAttributes(lFirst);
  EXPECT_EQ(2u, lpAttributes->NumberOfPorts);
  EXPECT_STREQ("2000000000000001", VQCWorldWideName(lpAttributes->NodeWWN.wwn).getStringForm().get());
  unsigned int lCount = 0;
  // The port query takes the adapter's attributes as input, so they are deleted only after it.
  // Both results belong to the caller, the ports as an array.
  HBA_PORTATTRIBUTES* lpPorts = lHbaapi.HA_GetAdapterPortAttributes(lFirst, lpAttributes, lCount);
  ASSERT_EQ(2u, lCount);
  EXPECT_STREQ("1000000000000002", VQCWorldWideName(lpPorts[1].PortWWN.wwn).getStringForm().get());
  delete[] lpPorts;
  delete lpAttributes;

  // The mapping of four entries does not fit the first buffer: it is grown.
  HBA_FCPTARGETMAPPING* lpPrevious = 0;
  HBA_FCPTARGETMAPPING* lpMapping = lHbaapi.HA_GetFcpTargetMapping(lFirst, lpPrevious);
  ASSERT_EQ(4u, lpMapping->NumberOfEntries);
  // Entries keep the order of the map lines: index 2 is the third line, the one for target 2.
  EXPECT_EQ(2u, lpMapping->entry[2].ScsiId.ScsiTargetNumber);
  EXPECT_EQ(0x0001000000000000ull, static_cast<unsigned long long>(lpMapping->entry[1].FcpId.FcpLun));
  EXPECT_STREQ("/dev/null", lpMapping->entry[0].ScsiId.OSDeviceName);
  // Per port, the entries seen through that port.
  HBA_FCPTARGETMAPPINGV2* lpPortPrevious = 0;
  HBA_FCPTARGETMAPPINGV2* lpPortMapping =
      lHbaapi.HA_GetFcpTargetMappingV2(lFirst, sWwn("1000000000000002"), lpPortPrevious);
  // Only the map line with port=1000000000000002 counts here. The other three turn up under the
  // first port below, which makes up the four of the whole adapter.
  ASSERT_EQ(1u, lpPortMapping->NumberOfEntries);
  EXPECT_EQ(2u, lpPortMapping->entry[0].ScsiId.ScsiTargetNumber);
  // The last mapping goes back in as the previous one and is taken over by the call, so it must
  // not be used or deleted here afterwards.
  lpPortPrevious = lpPortMapping;
  lpPortMapping = lHbaapi.HA_GetFcpTargetMappingV2(lFirst, sWwn("1000000000000001"), lpPortPrevious);
  EXPECT_EQ(3u, lpPortMapping->NumberOfEntries);
  lpPortPrevious = lpPortMapping;
  // No port of simfc-0 has this name, so the call throws. The null pointer checked next shows that
  // the previous buffer was taken over before the exception left the call.
  EXPECT_THROW(lHbaapi.HA_GetFcpTargetMappingV2(lFirst, sWwn("1000000000000009"), lpPortPrevious), VQCHbaapiEx);
  EXPECT_EQ(nullptr, lpPortPrevious);

  // A failing mapping takes the previous buffer over all the same.
  lpPrevious = lpMapping;
  EXPECT_THROW(lHbaapi.HA_GetFcpTargetMapping(lThird, lpPrevious), VQCHbaapiEx);
  EXPECT_EQ(nullptr, lpPrevious);

  lHbaapi.HA_FreeLibrary();
  std::vector<std::string> lCalls = mSan.calls();
  // The test never closes lFirst itself, so this one close comes from HA_FreeLibrary. The mask is
  // needed because the simulated library logs its own handle, which libHBAAPI keeps in the low 16
  // bits of the handle it gives out.
  EXPECT_EQ(1u, sCount(lCalls, "close " + std::to_string(lFirst & 0xffff)));
  EXPECT_EQ(1u, sCount(lCalls, "free"));
}

TEST_F(HbaapiAbsTest, FreesTheLibraryOnceAndClosesEachHandleOnce) {
  {
    VQCHbaapiAbs lHbaapi;
    load(lHbaapi);
    unsigned int lHandle = lHbaapi.HA_OpenAdapter("simfc-0");
    lHbaapi.HA_CloseAdapter(lHandle);
    // A second close of the same handle, and one of a handle that was never opened, must not reach
    // the vendor library, or the count of closes below would exceed two.
    lHbaapi.HA_CloseAdapter(lHandle);
    lHbaapi.HA_CloseAdapter(12345);
    lHbaapi.HA_FreeLibrary();
    lHbaapi.HA_FreeLibrary();
    // Once the library is freed, a call is refused with an exception.
    EXPECT_THROW(lHbaapi.HA_GetNumberOfAdapters(), VQCHbaapiEx);
  }
  {
    // The destructor frees what is still loaded and closes what is still open.
    VQCHbaapiAbs lHbaapi;
    load(lHbaapi);
    lHbaapi.HA_OpenAdapter("simfc-2");
  }
  // Read only after both scopes have ended, since the second close and free come from the
  // destructor. Each scope adds one load, one close and one free, which gives two of each.
  std::vector<std::string> lCalls = mSan.calls();
  EXPECT_EQ(2u, sCount(lCalls, "load"));
  EXPECT_EQ(2u, sCount(lCalls, "close"));
  EXPECT_EQ(2u, sCount(lCalls, "free"));
}

TEST_F(HbaapiAbsTest, AHandleThatComesBackTwiceKeepsTheLiveAdapterOpen) {
  mSan.writeScenario(
      "adapter simfc-a 2000000000000001 1000000000000001 handle=5\n"
      "adapter simfc-b 2000000000000002 1000000000000002 handle=5\n");
  VQCHbaapiAbs lHbaapi;
  load(lHbaapi);
  unsigned int lHandle = lHbaapi.HA_OpenAdapter("simfc-a");
  // Both adapters answer with handle 5. The second open is refused without closing that handle,
  // because the close would hit simfc-a, which is still in use under the same number.
  EXPECT_THROW(lHbaapi.HA_OpenAdapter("simfc-b"), VQCHbaapiEx);
  EXPECT_EQ(0u, sCount(mSan.calls(), "close"));
  // The first adapter still answers after the refused open, and the single close follows only when
  // the library is freed.
  HBA_ADAPTERATTRIBUTES* lpAttributes = lHbaapi.HA_GetAdapterAttributes(lHandle);
  delete lpAttributes;
  lHbaapi.HA_FreeLibrary();
  EXPECT_EQ(1u, sCount(mSan.calls(), "close"));
}

TEST_F(HbaapiAbsTest, ARefreshReportsTheChangedScenario) {
  VQCHbaapiAbs lHbaapi;
  load(lHbaapi);
  unsigned int lHandle = lHbaapi.HA_OpenAdapter("simfc-0");
  HBA_FCPTARGETMAPPING* lpMapping = 0;
  HBA_FCPTARGETMAPPING* lpPrevious = 0;
  lpMapping = lHbaapi.HA_GetFcpTargetMapping(lHandle, lpPrevious);
  EXPECT_EQ(4u, lpMapping->NumberOfEntries);

  // The new line comes last, so after the refresh its entry is the fifth, at index 4.
  mSan.writeScenario(std::string(cThreeAdapters) +
                     "map simfc-0 /dev/zero 0 3 0 0x010300 5000000000000003 5100000000000003 0\n");
  // Without a refresh the library keeps reporting what it saw.
  lpPrevious = lpMapping;
  lpMapping = lHbaapi.HA_GetFcpTargetMapping(lHandle, lpPrevious);
  EXPECT_EQ(4u, lpMapping->NumberOfEntries);
  lHbaapi.HA_RefreshInformation(lHandle);
  lpPrevious = lpMapping;
  lpMapping = lHbaapi.HA_GetFcpTargetMapping(lHandle, lpPrevious);
  ASSERT_EQ(5u, lpMapping->NumberOfEntries);
  EXPECT_STREQ("/dev/zero", lpMapping->entry[4].ScsiId.OSDeviceName);

  // A target mapping that now fails.
  mSan.writeScenario(
      "adapter simfc-0 2000000000000001 1000000000000001,1000000000000002 mapping=fail\n");
  lHbaapi.HA_RefreshInformation(lHandle);
  lpPrevious = lpMapping;
  // The refresh itself passes; the failure shows only when the mapping is next asked for.
  EXPECT_THROW(lHbaapi.HA_GetFcpTargetMapping(lHandle, lpPrevious), VQCHbaapiEx);
}

TEST_F(HbaapiAbsTest, ReportLunsStoresOneMappingPerTargetAndAdapter) {
  VQCHbaapiAbs lHbaapi;
  load(lHbaapi);
  unsigned int lHandle = lHbaapi.HA_OpenAdapter("simfc-0");
  HBA_WWN lNode = sWwn("2000000000000001");
  VQCLunMappings lMappings;

  // Without a scenario answer, the target reports the LUNs mapped behind it.
  VQSendReportLuns(lHbaapi, lHandle, lNode, sWwn("5100000000000001"), lMappings);
  // The key is the target port name followed by the node name of the adapter, both as text:
  // 5100000000000001 and then 2000000000000001.
  VQCPointer<VQCLunMapping>& lFirst = lMappings.get(VQCString("51000000000000012000000000000001"));
  ASSERT_EQ(2u, lFirst->getNumLuns());
  EXPECT_EQ(0u, (*lFirst)[0]);
  EXPECT_EQ(1u, (*lFirst)[1]);

  // A LUN above 255 keeps its flat-addressing bits.
  VQSendReportLuns(lHbaapi, lHandle, lNode, sWwn("5100000000000002"), lMappings);
  VQCPointer<VQCLunMapping>& lSecond = lMappings.get(VQCString("51000000000000022000000000000001"));
  ASSERT_EQ(3u, lSecond->getNumLuns());
  EXPECT_EQ(7u, (*lSecond)[1]);
  // LUN 300 is 0x12c, and flat addressing sets the bit 0x4000 above it, which gives 0x412c. LUN 7
  // fits in one byte and is stored unchanged.
  EXPECT_EQ(0x412cu, (*lSecond)[2]);

  // An answer that announces three LUNs but returns 18 bytes is not used.
  {
    quvtest::LogCapture lLog;
    VQSendReportLuns(lHbaapi, lHandle, lNode, sWwn("5100000000000003"), lMappings);
    // Three entries of 8 bytes after the 8-byte header would need 32 bytes. The short answer
    // raises no exception: it is logged, and no mapping is stored for the target.
    EXPECT_FALSE(lMappings.hasKey(VQCString("51000000000000032000000000000001")));
    EXPECT_EQ(1u, lLog.count({"-E-", "announces 3 LUNs in 18 bytes"}));
  }

  // An unknown target port fails and stores nothing.
  EXPECT_THROW(VQSendReportLuns(lHbaapi, lHandle, lNode, sWwn("5100000000000009"), lMappings), VQCHbaapiEx);
  // Only the first two targets left a mapping; the short answer and the unknown port added none.
  EXPECT_EQ(2u, lMappings.size());
}

}  // namespace
