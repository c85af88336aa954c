#include "SensorScopeDataset.h"

#include "Log.h"

// Scope data reach a scope dataset only as whole records.
void VQCSensorScopeDataset::__getDataRecord(std::uint32_t aTime, VQCPointer<VQCSensorQuillonData> const& acrData,
                                            VQCPointer<VQCSensorDataRecord>& arRecord) {
  VQAssertionFailed(__LINE__, "__getDataRecord", "backend/sensor/SensorScopeDataset", "false");
}
