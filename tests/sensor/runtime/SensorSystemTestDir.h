// A sensor system object without a daemon, its files in a temporary
// directory of the test: the sensor directory is dir (VQ_QUV_SENSOR_DIR), so
// the Collector backup file is dir/collector-data, and the log directory
// dir/log (VQ_QUV_LOG_DIR); the test's TearDown unsets both with
// leaveTestDir.
#ifndef QUV_TEST_SENSORSYSTEMTESTDIR_H
#define QUV_TEST_SENSORSYSTEMTESTDIR_H

#include <sys/stat.h>

#include <cstdlib>

#include "SensorSystem.h"
#include "TestSupport.h"

namespace sensortest {

inline void placeInTestDir(VQCSensorSystem& arSystem, quvtest::TempDir const& acrDir) {
  ::mkdir(acrDir.file("log").c_str(), 0700);
  setenv("VQ_QUV_SENSOR_DIR", acrDir.path().c_str(), 1);
  setenv("VQ_QUV_LOG_DIR", acrDir.file("log").c_str(), 1);
  arSystem.initCollectorFilePath("collector-data");
}

inline void leaveTestDir() {
  unsetenv("VQ_QUV_SENSOR_DIR");
  unsetenv("VQ_QUV_LOG_DIR");
}

}  // namespace sensortest

#endif
