// libFuzzer target over the sensor's side of the scope-agent protocol: any
// bytes as quv-sca's answer, read as the sensor reads an answer (its type,
// a failure raised as the exception of its code) and as a GetScopeData
// answer filed into an I/O tree with the agent's two initiators. Reading must
// end or raise an exception of the VQCException family; a crash, a sanitizer
// report, an unbounded allocation or another exception is a finding. The
// seeds are answers made by the agent's own encoders (its success and failure
// answers, and scope data consolidated from events). Built by scripts/fuzz.sh
// only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "CallbackEventData.h"
#include "FuzzSupport.h"
#include "ScopeAgentConsolidator.h"
#include "ScopeFuzzSupport.h"
#include "WorldWideName.h"

namespace {

std::string sBytes(VQCPointer<VQCBuffer> const& acrBuffer) {
  unsigned char const* lpBytes = *acrBuffer;
  return std::string(reinterpret_cast<char const*>(lpBytes), acrBuffer->getLength());
}

// A scope-data answer as the agent writes it: the type, the number of
// entries, then per board the initiator's name and its records.
std::string sScopeData(VQCScopeAgentConsolidator& arConsolidator) {
  std::vector<VQCPointer<VQCScopeAgentRecordList> > lLists;
  arConsolidator.handOverRecordLists(2, lLists);
  VQCEncodableOutStream lOut(1024);
  unsigned char const lType = VQSSCAR_ScopeData;
  std::uint32_t const lCount = static_cast<std::uint32_t>(lLists.size());
  lOut << lType << lCount;
  for (auto const& lrList : lLists) {
    VQCWorldWideName lNode(quvfuzz::cAdapterWwns[lrList->getBoardId()][0]);
    VQCWorldWideName lPort(quvfuzz::cAdapterWwns[lrList->getBoardId()][1]);
    VQCString lName(lNode.getStringForm());
    lName += ".";
    lName += lPort.getStringForm();
    lOut << lName;
    lrList->encodeRecords(lOut);
  }
  return sBytes(lOut.getBuffer());
}

void sWriteSeeds(char const* acpDir) {
  {
    VQCEncodableOutStream lOut(16);
    unsigned char const lType = VQSAPR_Success;
    int const lZero = 0;
    lOut << lType << lZero;
    quvfuzz::writeSeed(acpDir, "success", sBytes(lOut.getBuffer()));
  }
  {
    VQCEncodableOutStream lOut(16);
    unsigned char const lType = VQSAPR_Error;
    unsigned short const lCode = 6;
    lOut << lType << lCode;
    quvfuzz::writeSeed(acpDir, "failure", sBytes(lOut.getBuffer()));
  }
  VQCScopeAgentConsolidator lConsolidator;
  lConsolidator.setScopeDataLimit(4096);
  lConsolidator.lock();
  lConsolidator.createRecordLists(2);
  lConsolidator.unlock();
  quvfuzz::writeSeed(acpDir, "scope_empty", sScopeData(lConsolidator));
  std::string const lPlogi("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x21\0\0\0\xbb\0\0\x02", 20);
  std::string const lLsRjt("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x07\0\0\0\x01\0\0\0\x02\0\0\0", 24);
  std::string const lCheck("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x05\0\0\0\x06\0\0\0\x07\0\0\0\x08\0\0\0\xff\xff\xff\xff", 32);
  struct {
    std::uint32_t mBoard, mCategory, mSubcategory;
    std::string const* mpPayload;
  } const cEvents[] = {{0, 1, 1, &lPlogi}, {0, 1, 1, &lPlogi}, {1, 1, 8, &lLsRjt}, {1, 1, 8, &lLsRjt},
                       {0, 4, 4, &lCheck}, {1, 8, 4, nullptr}, {1, 8, 4, nullptr}};
  for (auto const& lrEvent : cEvents) {
    std::uint8_t const* lpData = lrEvent.mpPayload != nullptr ? reinterpret_cast<std::uint8_t const*>(lrEvent.mpPayload->data()) : nullptr;
    std::uint32_t const lLength = lrEvent.mpPayload != nullptr ? static_cast<std::uint32_t>(lrEvent.mpPayload->size()) : 0;
    VQCCallbackEventData lData(lrEvent.mBoard, quvfuzz::cAdapterWwns[lrEvent.mBoard][1], lrEvent.mCategory,
                               lrEvent.mSubcategory, lpData, lLength);
    lConsolidator.processScopeEvent(lData);
  }
  quvfuzz::writeSeed(acpDir, "scope_records", sScopeData(lConsolidator));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetCode(VQLL_Assert);
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  if (acSize == 0) return 0;  // the fifo layer delivers no empty message
  // An owning copy of exactly the input's length: reads past it are seen.
  VQCPointer<VQCBuffer> lAnswer(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acSize), 0));
  lAnswer->copy(acpData, static_cast<unsigned int>(acSize));
  try {
    quvfuzz::sensorReadsAnswer(lAnswer, true);
  } catch (VQCException const&) {
  }
  return 0;
}
