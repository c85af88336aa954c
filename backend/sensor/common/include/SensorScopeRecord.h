// VQCSensorScopeRecord: one consolidated scope event of an FC initiator: the
// number of occurrences, the period from the first to the last occurrence and
// the scope data. Written as u32 occurrences, the period, then the scope data.
#ifndef VQ_SENSOR_SENSORSCOPERECORD_H
#define VQ_SENSOR_SENSORSCOPERECORD_H

#include "SensorDataRecord.h"

class VQCEncodableInStream;

class VQCSensorScopeRecord : public VQCSensorDataRecord {
 public:
  // An empty record for the collection time acTime, filled by decode.
  explicit VQCSensorScopeRecord(std::uint32_t acTime) : mOccurrences(0) { mTime = acTime; }
  ~VQCSensorScopeRecord() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;
  void addStringForm(char* apBuffer) override;
  std::uint32_t size() const override;

  // Reads one record as the scope agent writes it: u32 occurrences, the first
  // and the last occurrence time, then the scope data. Decoding errors pass on
  // and leave the record as it was.
  virtual void decode(VQCEncodableInStream& arIn);

  std::uint32_t getOccurrences() const { return mOccurrences; }

 private:
  std::uint32_t mOccurrences;
};

#endif
