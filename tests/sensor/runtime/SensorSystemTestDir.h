// A sensor system object without a daemon, its files in a temporary
// directory of the test: the log directory is dir/log (through
// VQ_QUV_LOG_DIR, which the test's TearDown unsets), the Collector backup
// file dir/collector-data.
#ifndef QUV_TEST_SENSORSYSTEMTESTDIR_H
#define QUV_TEST_SENSORSYSTEMTESTDIR_H

#include <sys/stat.h>

#include <cstdlib>

#include "SensorSystem.h"
#include "TestSupport.h"

namespace sensortest {

inline void placeInTestDir(VQCSensorSystem& arSystem, quvtest::TempDir const& acrDir) {
  ::mkdir(acrDir.file("log").c_str(), 0700);
  setenv("VQ_QUV_LOG_DIR", acrDir.file("log").c_str(), 1);
  arSystem.initCollectorFilePath("collector-data");
}

}  // namespace sensortest

#endif
