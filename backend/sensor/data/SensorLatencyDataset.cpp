#include "SensorLatencyDataset.h"

#include <new>
#include <typeinfo>

#include "Log.h"
#include "SensorLatencyData.h"
#include "SensorLatencyRecord.h"

void VQCSensorLatencyDataset::__getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                                              VQCPointer<VQCSensorDataRecord>& arRecord) {
  VQ_ASSERT(VQSFT_Latency == acrData->getFeatureType(), "VQSFT_Latency == acrData->getFeatureType()",
            "__getDataRecord", "backend/sensor/SensorLatencyDataset");
  // A payload of exactly the sensor's latency class is copied into the
  // record's block; the poller makes a fresh payload for every record and
  // lets it go afterwards. Anything else is shared as it is.
  if (typeid(*acrData) == typeid(VQCSensorLatencyData)) {
    arRecord = VQCSensorLatencyRecord::makeInBlock(aTime, static_cast<VQCSensorLatencyData const&>(*acrData));
  } else {
    arRecord = VQCPointer<VQCSensorLatencyRecord>::make(aTime, acrData);
  }
}
