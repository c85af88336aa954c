// A GetData answer as the Collector reads it, through the independent
// captured-data reader: each unit parsed completely (a malformed unit throws
// std::runtime_error), its contexts counted by kind. Kept apart from the SNMP
// harness, whose hex helpers carry the reader's names.
#ifndef QUV_TEST_CAPTUREDUNITS_H
#define QUV_TEST_CAPTUREDUNITS_H

#include <cstddef>
#include <string>
#include <vector>

namespace sensortest {

struct AnswerSummary {
  std::size_t units = 0;
  std::size_t initiators = 0;
  std::size_t luns = 0;
  std::size_t paths = 0;
  // The records the initiator contexts carry (scope records).
  std::size_t initiatorRecords = 0;
  // The records the path contexts carry (latency records).
  std::size_t pathRecords = 0;
  // Every unit's request number.
  std::vector<unsigned int> requestNumbers;
  // The descriptor bytes of every path context, as hex.
  std::vector<std::string> pathDescriptors;
};

AnswerSummary summarize(std::vector<std::vector<unsigned char> > const& units);

}  // namespace sensortest

#endif
