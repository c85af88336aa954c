// Reading a GetData answer's units with the independent captured-data reader.
#include "CapturedUnits.h"

#include "CapturedDataReader.h"

namespace sensortest {

// All counts run over the whole answer, so a context that appears in two units counts twice, and
// an empty list gives a summary of zeros. If parseUnit throws, the exception passes through and no
// partial summary comes back.
AnswerSummary summarize(std::vector<std::vector<unsigned char> > const& units) {
  AnswerSummary summary;
  for (std::vector<unsigned char> const& bytes : units) {
    quvtest::CdUnit const unit = quvtest::parseUnit(bytes);
    ++summary.units;
    summary.requestNumbers.push_back(unit.requestNumber);
    for (quvtest::CdContextVector const& vector : unit.vectors) {
      for (quvtest::CdContext const& context : vector.contexts) {
        if (context.tag == 0x7c) {
          ++summary.initiators;
          for (quvtest::CdDataVector const& data : context.dataVectors) summary.initiatorRecords += data.records.size();
        }
        // Records of these contexts are not added to either record total.
        if (context.tag == 0x6c) ++summary.luns;
        if (context.tag == 0x5c) {
          ++summary.paths;
          for (quvtest::CdDataVector const& data : context.dataVectors) summary.pathRecords += data.records.size();
          // Grows in step with summary.paths, in answer order with repeats kept.
          summary.pathDescriptors.push_back(quvtest::hex(context.descriptor));
        }
      }
    }
  }
  return summary;
}

}  // namespace sensortest
