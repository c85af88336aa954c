// The main of test programs that do SCSI I/O in their own process against
// the simulated SAN: the program runs again with the SG_IO library preloaded,
// then the tests run as usual.
#include <gtest/gtest.h>

#include "SimulatedSan.h"

int main(int argc, char** argv) {
  quvtest::preloadSimulatedScsi(argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
