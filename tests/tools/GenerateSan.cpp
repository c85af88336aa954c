// quv-generate-san: writes a large simulated SAN for the soak (bench/soak.sh).
//
//   quv-generate-san DIRECTORY TARGETS LUNS PATHS
//       makes one device file per path under DIRECTORY and prints the
//       scenario (docs/simulated-san.md): one adapter with PATHS ports (at
//       most 8), every LUN of every target seen through every port, so
//       TARGETS * LUNS * PATHS paths.
#include <iostream>
#include <stdexcept>
#include <string>

#include "SimulatedSan.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: quv-generate-san DIRECTORY TARGETS LUNS PATHS\n";
    return 2;
  }
  try {
    unsigned long const targets = std::stoul(argv[2]), luns = std::stoul(argv[3]), paths = std::stoul(argv[4]);
    if (targets == 0 || luns == 0 || paths == 0 || luns > 16383 || paths > 8 || targets > 65535)
      throw std::invalid_argument("counts out of range");
    std::cout << quvtest::generateSan(argv[1], targets, luns, paths).mScenario;
  } catch (std::exception const& e) {
    std::cerr << "quv-generate-san: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
