// VQCSensorDiskstatsParser: the counters provider that reads /proc/diskstats.
// Each readData reads the whole file once and stores the counters of every
// line whose device has an entry. The file's path can be replaced (a test
// fixture, a copy): by the constructor's argument, else by the environment
// variable VQ_QUV_DISKSTATS.
#ifndef VQ_SENSOR_DISKSTATSPARSER_H
#define VQ_SENSOR_DISKSTATSPARSER_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "SensorUnixCountersProvider.h"

// The fields of a diskstats line that the sensor keeps. The name points into
// the scanned line and is not NUL-terminated.
struct VQSDiskstatsFields {
  char const* mpName;
  size_t mNameLength;
  uint64_t mReads;
  uint64_t mSectorsRead;
  uint64_t mReadTime;
  uint64_t mWrites;
  uint64_t mSectorsWritten;
  uint64_t mWriteTime;
};

// Scans the line [acpLine, acpEnd) field by field: major and minor number,
// device name, reads, (merged), sectors read, read time, writes, (merged),
// sectors written, write time; later fields are ignored. Numbers are an
// optional sign and decimal digits, ending at the first other character; the
// name is a run of non-blank characters; blanks before each field are
// skipped; a NUL ends the line. Returns the number of fields stored (name
// and numbers, at most 7); the line counts only with all 7. The fields not
// reached keep their value.
int VQScanDiskstatsLine(char const* acpLine, char const* acpEnd, VQSDiskstatsFields& arFields);

class VQCSensorDiskstatsParser : public VQCSensorUnixCountersProvider {
 public:
  static constexpr char const* cDefaultPath = "/proc/diskstats";
  static constexpr char const* cPathVariable = "VQ_QUV_DISKSTATS";
  // Names longer than this are hashed whole but traced shortened.
  static constexpr size_t cNameBufferSize = 32;

  // acpPath 0 or empty: VQ_QUV_DISKSTATS when set and not empty, else
  // /proc/diskstats.
  explicit VQCSensorDiskstatsParser(bool aMultipathing, char const* acpPath = 0);
  ~VQCSensorDiskstatsParser() override;
  VQCSensorDiskstatsParser(VQCSensorDiskstatsParser const&) = delete;
  VQCSensorDiskstatsParser& operator=(VQCSensorDiskstatsParser const&) = delete;

  // Never throws for a missing or unreadable file, nor for one that is not a
  // regular file (a fifo): the entries keep their values until a later cycle
  // reads it. The first failed open is logged.
  void readData() override;

  std::string const& getPath() const { return mPath; }

 private:
  // The entry a line found in the last cycle: the file keeps its order from
  // one second to the next, so the line's hash usually finds its entry here
  // without a search of the map.
  struct LineEntry {
    uint64_t mHash;
    VQCSensorSampleCounters* mpCounters;  // 0: no entry for the hash
    bool mKnown;                          // false: the line has not been looked up
  };

  void readFile(bool aTrace);
  void parseDiskstatsLine(char const* acpLine, char const* acpEnd, size_t aLineNumber, bool aTrace);
  VQCSensorSampleCounters* findCounters(uint64_t aHash, size_t aLineNumber);

  std::string mPath;
  // Whole lines are scanned from here; kept between cycles so that a cycle
  // allocates nothing, and grown once a file does not fit it.
  std::vector<char> mReadBuffer;
  std::vector<LineEntry> mLineEntries;
  uint64_t mLineEntriesVersion;  // the counters map's version they were found in
  bool mOpenFailing;              // the last cycle could not open the file
  int mFd;                        // the file held open between cycles; -1: none
  struct stat mOpened;            // its status when opened
  bool mOpenedInProc;             // it is the kernel's own /proc file
};

#endif
