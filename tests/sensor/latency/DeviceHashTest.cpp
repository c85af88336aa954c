// The device hash: a diskstats name, an I/O path's device name and a pseudo
// device name meet under one key; only the last eight characters count.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Exceptions.h"
#include "SensorDeviceHash.h"

namespace {

// The hash as defined: every character from the start index shifted in.
uint64_t foldAll(std::string const& name, size_t start) {
  uint64_t hash = 0;
  for (size_t i = start; i < name.size(); ++i) {
    hash = (hash << 8) | static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(name[i])));
  }
  return hash;
}

TEST(DeviceHash, AgreesWithTheFoldOverEveryCharacter) {
  std::string const names[] = {"",          "s",         "sd",         "sda",          "sdaa1",
                               "emcpowera", "emcpowerab", "nvme0n1p12", "dm-1234567890", std::string(300, 'x') + "sdq",
                               "sd\xe9\xff", "\xe9" "abcdefghij", "abc\x80" "defgh"};
  for (std::string const& name : names) {
    for (size_t start : {gcDiskstatsNameHashStart, gcDevNameHashStart, gcPseudoDevNameHashStart}) {
      EXPECT_EQ(foldAll(name, start), VQHashDeviceName(name.data(), name.size(), start)) << name << " from " << start;
    }
  }
}

TEST(DeviceHash, PathAndDiskstatsNamesMeet) {
  std::string const disk = "sdb";
  EXPECT_EQ(VQHashDeviceName(disk.data(), disk.size(), gcDiskstatsNameHashStart), _DevNameToHash_("/dev/sdb"));
  std::string const pseudo = "emcpowerc";
  EXPECT_EQ(VQHashDeviceName(pseudo.data(), pseudo.size(), gcDiskstatsPseudoNameHashStart),
            _PseudoDevNameToHash_("emcpowerc"));
  EXPECT_NE(_DevNameToHash_("/dev/sdb"), _DevNameToHash_("/dev/sdc"));
}

TEST(DeviceHash, ShortNamesHashToZeroWithoutReadingPastTheirEnd) {
  EXPECT_EQ(0u, _DevNameToHash_(""));
  EXPECT_EQ(0u, _DevNameToHash_("/dev/s"));  // six characters: nothing from index 6
  EXPECT_EQ(0u, _PseudoDevNameToHash_("emcpower"));  // exactly eight
  // A name in a buffer of its own length, no NUL after it: the length is
  // looked at before any character (AddressSanitizer would catch a read).
  char* exact = new char[3];
  memcpy(exact, "sda", 3);
  EXPECT_EQ(0u, VQHashDeviceName(exact, 3, gcDiskstatsPseudoNameHashStart));
  EXPECT_EQ(foldAll("sda", 1), VQHashDeviceName(exact, 3, gcDiskstatsNameHashStart));
  delete[] exact;
}

TEST(DeviceHash, NamesAgreeingInTheirLastEightCharactersShareAKey) {
  EXPECT_EQ(_DevNameToHash_("/dev/mapper/aa12345678"), _DevNameToHash_("/dev/mapper/bb12345678"));
  EXPECT_NE(_DevNameToHash_("/dev/mapper/a123456789"), _DevNameToHash_("/dev/mapper/a123456780"));
}

TEST(DeviceHash, PseudoNameOfAnEmptyLunIsNotFound) {
  try {
    _PseudoDevNameToHash_("");
    FAIL() << "no exception";
  } catch (VQCNotFoundEx const& e) {
    EXPECT_EQ(8u, e.getCode());
    EXPECT_STREQ("The LUN is not managed by PowerPath", e.what());
  }
}

}  // namespace
