// The sensor's end of the scope-agent protocol for the scope fuzz targets:
// an I/O tree holding the FC initiators of the two adapters the simulated
// vendor library reports, and the sensor's decoding of an answer as its
// scope-agent interface does it (a failure answer raised as its exception, a
// scope-data answer filed into the tree).
#ifndef QUV_FUZZ_SCOPEFUZZSUPPORT_H
#define QUV_FUZZ_SCOPEFUZZSUPPORT_H

#include <cstdint>

#include "EncodableStream.h"
#include "Exceptions.h"
#include "ScopeAgentProtocol.h"
#include "SensorDataController.h"
#include "SensorFcAdapter.h"
#include "SensorFcInitiator.h"
#include "SensorIoTree.h"
#include "SensorScopeAgentInterface.h"

namespace quvfuzz {

// The adapters of the simulated library's scenario (node WWN, port WWN).
constexpr char const* cZelScenario =
    "adapter 20000000c9000001 10000000c9000001\n"
    "adapter 20000000c9000002 10000000c9000002\n";
constexpr unsigned char cAdapterWwns[2][2][8] = {
    {{0x20, 0, 0, 0, 0xc9, 0, 0, 1}, {0x10, 0, 0, 0, 0xc9, 0, 0, 1}},
    {{0x20, 0, 0, 0, 0xc9, 0, 0, 2}, {0x10, 0, 0, 0, 0xc9, 0, 0, 2}}};

// A fresh tree with the two initiators, so that filed records do not pile up
// from one input to the next.
inline VQCPointer<VQCSensorIoTree> initiatorTree() {
  VQCPointer<VQCSensorDataController> lController = VQCPointer<VQCSensorDataController>::make(0x4000000u);
  VQCPointer<VQCSensorIoTree> lTree = VQCPointer<VQCSensorIoTree>::make();
  for (auto const& lrWwns : cAdapterWwns) {
    VQCPointer<VQCSensorIoNode> lAdapter(VQCPointer<VQCSensorFcAdapter>::make(lController, lrWwns[0], lrWwns[1], 0u));
    VQCPointer<VQCSensorIoNode> lInitiator(VQCPointer<VQCSensorFcInitiator>::make(
        lController, lrWwns[0], lrWwns[1], std::uint8_t(1), std::uint8_t(1)));
    lTree->registerPhysFcInitiator(lAdapter, lInitiator);
  }
  return lTree;
}

// The sensor's reading of one answer: the type byte as processCommand reads
// it, a failure raised as the exception of its code, a scope-data answer
// filed. Raises what the sensor raises (the VQCException family).
inline void sensorReadsAnswer(VQCPointer<VQCBuffer> const& acrAnswer, bool aScopeData) {
  static VQCSensorScopeAgentInterface* spSensor = new VQCSensorScopeAgentInterface(nullptr, 0, 0);
  VQCEncodableInStream lIn(acrAnswer);
  unsigned char lType = 0;
  lIn >> lType;
  if (lType == VQSAPR_Error) spSensor->handleFailedResponse(acrAnswer);
  if (aScopeData) spSensor->handleEventsData(acrAnswer, initiatorTree(), 1800000900u);
}

}  // namespace quvfuzz

#endif
