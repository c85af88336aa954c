// Reads a scope-data response back into plain values for the tests.
#ifndef QUV_TEST_SCOPEDATAREADER_H
#define QUV_TEST_SCOPEDATAREADER_H

#include <cstdint>
#include <string>
#include <vector>

#include "DateTime.h"
#include "EncodableStream.h"
#include "ScopeAgentProtocol.h"
#include "ScopeData.h"

namespace quvtest {

// Decodes a scope-data response in wire order: a type byte and an entry count, then for each entry
// an initiator name, a record count and the records. readScopeData returns plain values, so a test
// can sum or compare them without holding the response buffer. A wrong type or bytes left at the
// end throws VQCInvalidEx rather than giving a partial result.
struct ScopeRecord {
  std::uint32_t mOccurrences;
  std::uint8_t mCategory;
  std::uint8_t mSubcategory;
  std::uint32_t mEventDataSize;
  bool mNames;
};

struct ScopeEntry {
  std::string mInitiator;
  std::vector<ScopeRecord> mRecords;
};

inline std::vector<ScopeEntry> readScopeData(VQCPointer<VQCBuffer> const& acrResponse) {
  VQCEncodableInStream lIn(acrResponse);
  unsigned char lType = 0;
  std::uint32_t lEntries = 0;
  lIn >> lType >> lEntries;
  if (lType != VQSSCAR_ScopeData) throw VQCInvalidEx("not a scope-data response", VQEC_Invalid);
  std::vector<ScopeEntry> lResult;
  for (std::uint32_t i = 0; i < lEntries; ++i) {
    ScopeEntry lEntry;
    VQCString lName;
    std::uint32_t lCount = 0;
    lIn >> lName >> lCount;
    lEntry.mInitiator = lName.get();
    for (std::uint32_t j = 0; j < lCount; ++j) {
      ScopeRecord lRecord;
      VQCDateTime lFirst;
      VQCDateTime lLast;
      VQCScopeData lData;
      lIn >> lRecord.mOccurrences;
      // Both times are decoded just to move the stream on to the scope data behind them; their
      // values are not kept.
      lFirst.decode(lIn);
      lLast.decode(lIn);
      lData.decode(lIn);
      lRecord.mCategory = lData.getCategory();
      lRecord.mSubcategory = lData.getSubcategory();
      lRecord.mEventDataSize = lData.eventDataSize();
      lRecord.mNames = lData.hasNames();
      lEntry.mRecords.push_back(lRecord);
    }
    lResult.push_back(lEntry);
  }
  if (!lIn.atEnd()) throw VQCInvalidEx("bytes after the last entry", VQEC_Invalid);
  return lResult;
}

}  // namespace quvtest

#endif
