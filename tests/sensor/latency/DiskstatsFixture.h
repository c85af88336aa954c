// A diskstats file in a temporary directory that a test writes and advances,
// with the parser reading it and one histogram per registered device.
#ifndef QUV_TEST_DISKSTATSFIXTURE_H
#define QUV_TEST_DISKSTATSFIXTURE_H

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "SensorDeviceHash.h"
#include "SensorDiskstatsParser.h"
#include "TestSupport.h"

namespace quvtest {

// One device's counters as the kernel counts them.
struct DiskCounters {
  unsigned long long reads, readMs, writes, writeMs, sectorsRead, sectorsWritten;
};

// A line in the 14-field layout of older kernels, with 4 more fields
// (discards) or 6 more (discards and flushes) for newer ones.
inline std::string diskstatsLine(std::string const& name, DiskCounters const& c, int fields = 20) {
  char text[512];
  snprintf(text, sizeof text, "%4d %7d %s %llu 7 %llu %llu %llu 9 %llu %llu 0 %llu %llu", 8, 16, name.c_str(), c.reads,
           c.sectorsRead, c.readMs, c.writes, c.sectorsWritten, c.writeMs, c.readMs + c.writeMs, c.readMs + c.writeMs);
  std::string line = text;
  if (fields >= 18) line += " 0 0 0 0";
  if (fields >= 20) line += " 3 1";
  return line + "\n";
}

class DiskstatsFile {
 public:
  DiskstatsFile() : mPath(mDir.file("diskstats")) { write(""); }
  std::string const& path() const { return mPath; }
  void write(std::string const& text) const {
    std::ofstream out(mPath, std::ios::trunc | std::ios::binary);
    out << text;
  }
  void remove() const { std::remove(mPath.c_str()); }

 private:
  TempDir mDir;
  std::string mPath;
};

// The hash a diskstats name gets without multipath, as an I/O path "/dev/<name>".
inline uint64_t pathHash(std::string const& name) { return _DevNameToHash_(("/dev/" + name).c_str()); }

}  // namespace quvtest

#endif
