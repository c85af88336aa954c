// The diskstats line scanner against sscanf with the documented scan format
// over real lines of several kernels and bad input, and readData over files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DiskstatsFixture.h"
#include "SensorDiskstatsParser.h"
#include "SensorSampleLunLatency.h"

namespace {

// The reference: sscanf with the format, a name buffer large enough for
// every line of the table.
struct Reference {
  int items;
  char name[1024];
  unsigned long long reads, sectorsRead, readTime, writes, sectorsWritten, writeTime;
};

Reference scanWithSscanf(std::string const& line) {
  Reference r = {};
  r.items = sscanf(line.c_str(), "%*d%*d%1023s%llu%*u%llu%llu%llu%*u%llu%llu", r.name, &r.reads, &r.sectorsRead,
                   &r.readTime, &r.writes, &r.sectorsWritten, &r.writeTime);
  return r;
}

// True when the scanner accepts the line exactly when sscanf does, with the
// same fields. The scanner reads the line from a buffer of exactly its
// length, so that AddressSanitizer sees a read past either end.
::testing::AssertionResult scansLikeSscanf(std::string const& line) {
  Reference ref = scanWithSscanf(line);
  std::unique_ptr<char[]> exact(new char[line.size()]);
  memcpy(exact.get(), line.data(), line.size());
  VQSDiskstatsFields f = {"", 0, 0, 0, 0, 0, 0, 0};
  int items = VQScanDiskstatsLine(exact.get(), exact.get() + line.size(), f);
  if ((ref.items == 7) != (items == 7)) {
    return ::testing::AssertionFailure() << "sscanf " << ref.items << " items, scanner " << items << ": " << line;
  }
  bool same = items != 7 || (std::string(ref.name) == std::string(f.mpName, f.mNameLength) && ref.reads == f.mReads &&
                             ref.sectorsRead == f.mSectorsRead && ref.readTime == f.mReadTime &&
                             ref.writes == f.mWrites && ref.sectorsWritten == f.mSectorsWritten &&
                             ref.writeTime == f.mWriteTime);
  if (!same) return ::testing::AssertionFailure() << "fields differ: " << line;
  return ::testing::AssertionSuccess();
}

TEST(DiskstatsScan, AcceptsExactlyWhatTheScanFormatAccepts) {
  std::string const longName(300, 'n');
  std::string const lines[] = {
      // 14 fields (kernels before 4.18), 18 (discards) and 20 (flushes).
      "   8       0 sda 17925 5329 1106054 10472 24561 28418 1053392 34384 0 13588 44860",
      "   8      16 sdb 151235 43291 9874521 98234 871234 231123 38123456 1234567 0 456789 1398123 0 0 0 0",
      " 259       0 nvme0n1 2201459 54 185735618 395811 7329856 5243441 339113090 7598931 0 4154396 8199113 23951 0 "
      "61483224 1876 458101 202495",
      " 253       3 dm-3 8828 0 466074 4056 16405 0 131240 49724 0 9260 53780 0 0 0 0 0 0",
      // Partition lines of 2.6 kernels before 2.6.25 had four counters only.
      "   8    1 sda1 35486 38030 38030 38030",
      // One field short of the write time.
      "   8       0 sda 1 2 3 4 5 6 7",
      "major minor  name  rio rmerge rsect ruse wio wmerge wsect wuse running use aveq",
      "", "   \t  ", "garbage", "8", "8 0", "8 0 sda",
      "8 0 sda 12abc 3 4 5 6 7 8 9",      // a number that runs into letters
      "8 0 sda 1 2 3 4 5 6 7 8 trailing",  // text after the fields read
      "8 0sda 1 2 3 4 5 6 7 8",            // name glued to the minor number
      "8\t0\tsdc\t1\t2\t3\t4\t5\t6\t7\t8",
      "+8 -0 sdd +1 2 -3 4 5 6 7 8",       // signs as strtoull takes them
      "8 0 sde 99999999999999999999999 2 3 4 5 6 7 18446744073709551615",
      "8 0 sdf 1 2 3 + 5 6 7 8",
      "x8 0 sdg 1 2 3 4 5 6 7 8",
      "8 0 " + longName + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20",
      // Numbers of 8, 9, 16, 19 and 20 digits, digits next to ':' and '/',
      // and a byte whose carry would run into the next one.
      "8 0 sdh 12345678 123456789 1234567812345678 1234567890123456789 12345678901234567890 0 1 99999999",
      "8 0 sdi 1234567: 2 3 4 5 6 7 8", "8 0 sdj 1/2 3 4 5 6 7 8", "8 0 sdk 1 2 3 4 5 6 7 1234\xfa\xff",
      "8 0 sdl 00000000000000000000000000042 2 3 4 5 6 7 8",
  };
  for (std::string const& line : lines) EXPECT_TRUE(scansLikeSscanf(line));
}

// Numbers below a bound, the same ones for the same seed.
struct Draw {
  uint32_t state;
  uint32_t operator()(uint32_t bound) {
    state = state * 1103515245u + 12345u;
    return (state >> 8) % bound;
  }
};

// Lines of fields drawn from digits, signs, blanks, letters, the bytes either
// side of the digits and high bytes; the same lines for the same seed.
std::vector<std::string> randomLines(int aCount, uint32_t aSeed) {
  char const alphabet[] = "0123456789012345678901234567890123456789  \t\v+-/:ax\xfa\xff";
  Draw next{aSeed};
  std::vector<std::string> lines;
  for (int i = 0; i < aCount; ++i) {
    std::string line = "8 0 sd" + std::string(1, static_cast<char>('a' + next(26)));
    unsigned int fields = 8 + next(14);
    for (unsigned int f = 0; f < fields; ++f) {
      line += ' ';
      unsigned int length = 1 + next(next(4) == 0 ? 24 : 9);
      for (unsigned int c = 0; c < length; ++c) {
        // Mostly digits, so that many lines scan whole.
        line += next(10) < 9 ? static_cast<char>('0' + next(10)) : alphabet[next(sizeof alphabet - 1)];
      }
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(DiskstatsScan, AgreesWithSscanfOnRandomLines) {
  for (std::string const& line : randomLines(20000, 12345)) ASSERT_TRUE(scansLikeSscanf(line));
}

// Lines as the kernel writes them (the major and minor numbers padded, 11 to
// 20 fields) with counters of 1 to 22 digits, and lengths on both sides of
// the 128 bytes the scanner takes whole; one line in three has one byte
// changed: to a tab, a vertical tab, a carriage return, a NUL, a sign, a
// letter, a colon or a space.
std::vector<std::string> kernelShapedLines(int aCount, uint32_t aSeed) {
  char const changes[] = "\t\v\r+-x: ";
  char const* const names[] = {"sda",   "sdzz", "dm-3", "nvme0n1", "nvme12n1p3",
                               "md127", "a",    "0123456789abcdefghij0123"};
  Draw next{aSeed};
  std::vector<std::string> lines;
  for (int i = 0; i < aCount; ++i) {
    char head[32];
    snprintf(head, sizeof head, next(2) ? "%4u %7u " : "%u %u ", next(300), next(1000));
    std::string line = head;
    line += names[next(sizeof names / sizeof names[0])];
    unsigned int fields = 8 + next(10);
    for (unsigned int f = 0; f < fields; ++f) {
      line += next(8) == 0 ? "  " : " ";
      unsigned int digits = 1 + next(next(5) == 0 ? 22 : 12);
      for (unsigned int c = 0; c < digits; ++c) line += static_cast<char>('0' + next(10));
    }
    if (next(3) == 0) {
      char const change = next(6) == 0 ? '\0' : changes[next(sizeof changes - 1)];
      line[next(static_cast<uint32_t>(line.size()))] = change;
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(DiskstatsScan, AgreesWithSscanfOnKernelShapedLines) {
  int accepted = 0;
  for (std::string const& line : kernelShapedLines(20000, 4242)) {
    ASSERT_TRUE(scansLikeSscanf(line));
    VQSDiskstatsFields f = {"", 0, 0, 0, 0, 0, 0, 0};
    accepted += VQScanDiskstatsLine(line.data(), line.data() + line.size(), f) == 7;
  }
  // Most lines scan whole, so the fields are compared, not only the refusals.
  EXPECT_GT(accepted, 10000);
}

TEST(DiskstatsScan, StopsAtANulAndNeverReadsPastTheEnd) {
  std::string const withNul("8 0 sda 1 2 3\0 4 5 6 7 8", 24);
  VQSDiskstatsFields f = {"", 0, 0, 0, 0, 0, 0, 0};
  EXPECT_NE(7, VQScanDiskstatsLine(withNul.data(), withNul.data() + withNul.size(), f));
  // The line in a buffer of its own size, without a terminating NUL.
  std::string const text = "8 0 sda 1 2 3 4 5 6 7 8";
  char* exact = new char[text.size()];
  memcpy(exact, text.data(), text.size());
  EXPECT_EQ(7, VQScanDiskstatsLine(exact, exact + text.size(), f));
  EXPECT_EQ(8u, f.mWriteTime);
  delete[] exact;
}

// Reads through the parser and reports the sample a histogram takes between
// two files, so that what readData stored is seen from outside.
class ParserRead : public ::testing::Test {
 protected:
  void watch(uint64_t hash) {
    mParser.addDevice(hash);
    mHistograms.insert(hash, VQCPointer<VQCSensorSampleLunLatency>(new VQCSensorSampleLunLatency(VQST_Linear, 0, 1000)));
  }
  void sample() {
    mParser.readData();
    mParser.getData(mHistograms, 1000000);
  }
  VQCSensorSampleLunLatency& histogram(uint64_t hash) { return *mHistograms.get(hash); }

  quvtest::DiskstatsFile mFile;
  VQCSensorDiskstatsParser mParser{false, mFile.path().c_str()};
  VQCSensorDeviceLatencyMap mHistograms;
};

TEST_F(ParserRead, StoresTheCountersOfKnownDevicesOfEveryLayout) {
  using quvtest::diskstatsLine;
  watch(quvtest::pathHash("sda"));
  watch(quvtest::pathHash("sdb"));
  watch(quvtest::pathHash("nvme0n1"));
  mFile.write(diskstatsLine("sda", {10, 10, 10, 10, 80, 80}, 14) + diskstatsLine("sdb", {5, 5, 5, 5, 8, 8}, 18) +
              diskstatsLine("sdz", {1, 1, 1, 1, 1, 1}) + diskstatsLine("nvme0n1", {1, 1, 1, 1, 1, 1}));
  sample();
  // 10 reads of 2 ms and 10 writes of 8 ms: average 5000 us, 1.6 sectors
  // each; the last line has no line end.
  std::string text = diskstatsLine("sda", {20, 30, 20, 90, 96, 96}, 14) + diskstatsLine("sdb", {6, 6, 5, 5, 9, 8}, 18) +
                     diskstatsLine("nvme0n1", {1, 1, 2, 2, 1, 9});
  text.pop_back();
  mFile.write(text);
  sample();
  EXPECT_EQ(20u, histogram(quvtest::pathHash("sda")).getIoCount());
  EXPECT_EQ(5000u, histogram(quvtest::pathHash("sda")).getAverageLatency());
  EXPECT_EQ(2u, histogram(quvtest::pathHash("sda")).getAverageIoSize());
  EXPECT_EQ(1u, histogram(quvtest::pathHash("sdb")).getIoCount());
  EXPECT_EQ(1000u, histogram(quvtest::pathHash("sdb")).getAverageLatency());
  EXPECT_EQ(1u, histogram(quvtest::pathHash("nvme0n1")).getIoCount());
}

TEST_F(ParserRead, LongNamesAreHashedWholeAndLongLinesDoNotSpillIntoOthers) {
  using quvtest::diskstatsLine;
  std::string const longName = std::string(280, 'q') + "sdlong";  // a line past 255 characters
  uint64_t const longHash = VQHashDeviceName(longName.data(), longName.size(), gcDiskstatsNameHashStart);
  watch(longHash);
  watch(quvtest::pathHash("sda"));
  std::string const hugeLine = "8 0 " + std::string(100000, 'h') + " 1 2 3 4 5 6 7 8\n";
  mFile.write(diskstatsLine(longName, {1, 1, 1, 1, 1, 1}) + hugeLine + diskstatsLine("sda", {1, 1, 1, 1, 1, 1}));
  sample();
  mFile.write(diskstatsLine(longName, {3, 4, 1, 1, 9, 1}) + hugeLine + diskstatsLine("sda", {2, 3, 1, 1, 2, 1}));
  sample();
  EXPECT_EQ(2u, histogram(longHash).getIoCount());
  EXPECT_EQ(1500u, histogram(longHash).getAverageLatency());
  EXPECT_EQ(1u, histogram(quvtest::pathHash("sda")).getIoCount());
}

// A line of 65,536 characters or more is dropped whole and one shorter is
// read, in a file larger than the parser's first buffer (read in pieces) and
// once the buffer has grown to take the file in one read.
TEST_F(ParserRead, LinesOf64KiBOrMoreAreDroppedWhateverTheBufferHolds) {
  using quvtest::diskstatsLine;
  // "8 0 <name> <counters>\n", the counters from n (two digits).
  auto counters = [](unsigned n) {
    std::string const d = std::to_string(n);
    return " " + d + " 7 " + d + " " + d + " 0 9 0 0 0\n";
  };
  // Lines of 65,535 and 65,536 characters before their line end.
  std::string const keptName(65535 - 4 - (counters(10).size() - 1), 'k');
  std::string const droppedName(65536 - 4 - (counters(10).size() - 1), 'd');
  uint64_t const kept = VQHashDeviceName(keptName.data(), keptName.size(), gcDiskstatsNameHashStart);
  uint64_t const dropped = VQHashDeviceName(droppedName.data(), droppedName.size(), gcDiskstatsNameHashStart);
  watch(kept);
  watch(dropped);
  watch(quvtest::pathHash("sda"));
  std::string others;
  for (int i = 0; i < 2000; ++i) others += diskstatsLine("other" + std::to_string(i), {1, 1, 1, 1, 1, 1});
  // Each cycle the watched devices have done one more read (the counters
  // keep their number of digits).
  for (unsigned cycle = 0; cycle < 4; ++cycle) {
    unsigned const n = 10 + cycle;
    mFile.write(others + "8 0 " + keptName + counters(n) + "8 0 " + droppedName + counters(n) +
                diskstatsLine("sda", {n, n, 0, 0, 2 * n, 0}));
    sample();
  }
  EXPECT_EQ(3u, histogram(kept).getIoCount());
  EXPECT_EQ(0u, histogram(dropped).getIoCount());
  EXPECT_EQ(3u, histogram(quvtest::pathHash("sda")).getIoCount());
}

TEST_F(ParserRead, AMissingFileLeavesTheCountersAsTheyWere) {
  using quvtest::diskstatsLine;
  watch(quvtest::pathHash("sda"));
  mFile.write(diskstatsLine("sda", {10, 10, 0, 0, 10, 0}));
  sample();
  mFile.remove();
  EXPECT_NO_THROW(sample());
  EXPECT_EQ(0u, histogram(quvtest::pathHash("sda")).getIoCount());
  mFile.write(diskstatsLine("sda", {14, 18, 0, 0, 18, 0}));
  sample();
  EXPECT_EQ(4u, histogram(quvtest::pathHash("sda")).getIoCount());
  EXPECT_EQ(2000u, histogram(quvtest::pathHash("sda")).getAverageLatency());
}

// VQ_QUV_DISKSTATS may name anything: a fifo whose writer never writes is
// refused at the open instead of holding the sampling thread in a read, and
// the refusal is logged once while it lasts. The counters stay as they were
// and a regular file there later is read again.
TEST_F(ParserRead, AFifoIsRefusedWithoutWaitingAndLoggedOnce) {
  using quvtest::diskstatsLine;
  watch(quvtest::pathHash("sda"));
  mFile.write(diskstatsLine("sda", {10, 10, 0, 0, 10, 0}));
  sample();
  mFile.remove();
  ASSERT_EQ(0, mkfifo(mFile.path().c_str(), 0600));
  int const reader = open(mFile.path().c_str(), O_RDONLY | O_NONBLOCK);
  int writer = open(mFile.path().c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  quvtest::LogCapture log;
  // On a thread: a read of the fifo would wait until the writer goes.
  std::future<void> cycles = std::async(std::launch::async, [&] {
    sample();
    sample();
  });
  bool const done = cycles.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  close(writer);
  cycles.get();
  close(reader);
  EXPECT_TRUE(done) << "reading the fifo waited for its writer";
  EXPECT_EQ(1u, log.count({"-W-", mFile.path() + " is not a regular file; refusing to read it"}));
  EXPECT_EQ(0u, histogram(quvtest::pathHash("sda")).getIoCount());
  ASSERT_EQ(0, unlink(mFile.path().c_str()));
  mFile.write(diskstatsLine("sda", {14, 18, 0, 0, 18, 0}));
  sample();
  EXPECT_EQ(4u, histogram(quvtest::pathHash("sda")).getIoCount());
}

// The file is held open between cycles, yet each cycle reads what the path
// names then: a file rewritten in place, a new file moved over the path and
// a link put in its place (refused, as a first open refuses it).
TEST_F(ParserRead, EachCycleReadsWhatThePathNamesNow) {
  using quvtest::diskstatsLine;
  uint64_t const sda = quvtest::pathHash("sda");
  watch(sda);
  auto moveOver = [&](std::string const& text) {
    std::string const next = mFile.path() + ".next";
    std::FILE* out = std::fopen(next.c_str(), "w");
    ASSERT_NE(nullptr, out);
    std::fputs(text.c_str(), out);
    std::fclose(out);
    ASSERT_EQ(0, std::rename(next.c_str(), mFile.path().c_str()));
  };
  mFile.write(diskstatsLine("sda", {10, 10, 0, 0, 10, 0}));
  sample();
  mFile.write(diskstatsLine("sda", {12, 14, 0, 0, 14, 0}));
  sample();
  EXPECT_EQ(2u, histogram(sda).getIoCount());
  moveOver(diskstatsLine("sda", {15, 20, 0, 0, 20, 0}));
  sample();
  EXPECT_EQ(5u, histogram(sda).getIoCount());
  std::string const real = mFile.path() + ".real";
  moveOver(diskstatsLine("sda", {20, 30, 0, 0, 30, 0}));
  ASSERT_EQ(0, std::rename(mFile.path().c_str(), real.c_str()));
  ASSERT_EQ(0, symlink(real.c_str(), mFile.path().c_str()));
  quvtest::LogCapture log;
  sample();
  EXPECT_EQ(5u, histogram(sda).getIoCount());
  EXPECT_EQ(1u, log.count({"-W-", "Cannot open " + mFile.path()}));
  ASSERT_EQ(0, unlink(mFile.path().c_str()));
  ASSERT_EQ(0, std::rename(real.c_str(), mFile.path().c_str()));
  sample();
  EXPECT_EQ(10u, histogram(sda).getIoCount());
}

TEST_F(ParserRead, AnEntryMadeAnewIsTheOneUpdated) {
  using quvtest::diskstatsLine;
  uint64_t const sda = quvtest::pathHash("sda");
  watch(sda);
  mFile.write(diskstatsLine("sdz", {1, 1, 1, 1, 1, 1}) + diskstatsLine("sda", {10, 10, 0, 0, 10, 0}));
  sample();
  // The line's entry goes and comes back as a new object between two reads.
  EXPECT_TRUE(mParser.removeDevice(sda));
  EXPECT_TRUE(mParser.addDevice(sda));
  EXPECT_FALSE(mParser.addDevice(sda));
  mFile.write(diskstatsLine("sdz", {1, 1, 1, 1, 1, 1}) + diskstatsLine("sda", {13, 16, 0, 0, 16, 0}));
  sample();
  EXPECT_EQ(3u, histogram(sda).getIoCount());
  EXPECT_EQ(2000u, histogram(sda).getAverageLatency());
}

TEST_F(ParserRead, MultipathHashesNamesFromTheirNinthCharacter) {
  using quvtest::diskstatsLine;
  mParser.setMultipathing(true);
  watch(_PseudoDevNameToHash_("emcpowerb"));
  watch(0);  // names of eight characters or fewer all hash to 0
  mFile.write(diskstatsLine("emcpowerb", {1, 1, 1, 1, 1, 1}) + diskstatsLine("sdb", {1, 1, 1, 1, 1, 1}));
  sample();
  mFile.write(diskstatsLine("emcpowerb", {2, 2, 1, 1, 2, 1}) + diskstatsLine("sdb", {5, 5, 1, 1, 5, 1}));
  sample();
  EXPECT_EQ(1u, histogram(_PseudoDevNameToHash_("emcpowerb")).getIoCount());
  EXPECT_EQ(4u, histogram(0).getIoCount());
}

// At log code 255 each line read gives a trace line of its name (cut to 31
// characters) and its six counters, as printf writes them, whichever form
// the counters took in the file: plain digits, which the trace copies,
// leading zeros, signs and numbers past 19 digits, which it writes anew,
// lines cut short, and random lines.
TEST_F(ParserRead, EachLineIsTracedWithItsCountersAsPrintfWritesThem) {
  std::string const lines[] = {
      "   8       0 sda 17925 5329 1106054 10472 24561 28418 1053392 34384 0 13588 44860",
      "8 0 sdb 0 0 0 0 0 0 0 0",
      "8 0 sdc 007 2 0010 04 5 6 0 09",
      "+8 -0 sdd +1 2 -3 4 5 6 7 8",
      "8 0 sde 99999999999999999999999 2 3 4 5 6 7 18446744073709551615",
      "8 0 sdf 1234567890123456789 1 12345678901234567890 9999999999999999999 1 2 3 4",
      "8 0 " + std::string(40, 'n') + " 1 2 3 4 5 6 7 8",
      "8 0 sdg 12abc 3 4 5 6 7 8 9",
      "8 0 sdh 1 2 3",
      "",
  };
  std::vector<std::string> all(std::begin(lines), std::end(lines));
  for (std::string const& line : randomLines(2000, 54321)) all.push_back(line);
  std::string text;
  for (std::string const& line : all) text += line + "\n";
  mFile.write(text);
  quvtest::LogCapture log;
  sample();
  std::vector<std::string> traced = log.matching({"-T- parseDiskstatsLine "});
  ASSERT_EQ(all.size(), traced.size());
  for (size_t i = 0; i < traced.size(); ++i) {
    Reference r = scanWithSscanf(all[i]);
    char expected[512];
    snprintf(expected, sizeof expected, "%.31s %llu %llu %llu %llu %llu %llu", r.items > 0 ? r.name : "", r.reads,
             r.sectorsRead, r.readTime, r.writes, r.sectorsWritten, r.writeTime);
    // The text follows "file:line ".
    size_t const at = traced[i].find(' ', traced[i].find("SensorDiskstatsParser:"));
    ASSERT_NE(std::string::npos, at);
    ASSERT_EQ(expected, traced[i].substr(at + 1)) << all[i];
  }
}

TEST(DiskstatsParserPath, ComesFromTheArgumentThenTheEnvironmentThenProc) {
  unsetenv(VQCSensorDiskstatsParser::cPathVariable);
  EXPECT_EQ("/proc/diskstats", VQCSensorDiskstatsParser(false).getPath());
  setenv(VQCSensorDiskstatsParser::cPathVariable, "/tmp/other-diskstats", 1);
  EXPECT_EQ("/tmp/other-diskstats", VQCSensorDiskstatsParser(false).getPath());
  EXPECT_EQ("/tmp/given", VQCSensorDiskstatsParser(false, "/tmp/given").getPath());
  unsetenv(VQCSensorDiskstatsParser::cPathVariable);
}

}  // namespace
