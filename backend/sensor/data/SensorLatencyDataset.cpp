#include "SensorLatencyDataset.h"

#include <new>

#include "Log.h"
#include "SensorLatencyRecord.h"

void VQCSensorLatencyDataset::__getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                                              VQCPointer<VQCSensorDataRecord>& arRecord) {
  VQ_ASSERT(VQSFT_Latency == acrData->getFeatureType(), "VQSFT_Latency == acrData->getFeatureType()",
            "__getDataRecord", "backend/sensor/SensorLatencyDataset");
  arRecord = VQCPointer<VQCSensorLatencyRecord>::make(aTime, acrData);
}
