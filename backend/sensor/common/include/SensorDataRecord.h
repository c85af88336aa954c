// VQCSensorDataRecord: one measurement as datasets hold it and the Collector
// receives it: a timing detail (when) and a payload (what), plus the u32 time
// the record was made for, by which datasets purge and take snapshots.
// A latency record made for a time other than 0 holds no timing detail
// object: its time is the stamp, and the record writes, prints, counts and
// compares it as the VQCSensorTimeStamp of that time.
#ifndef VQ_SENSOR_SENSORDATARECORD_H
#define VQ_SENSOR_SENSORDATARECORD_H

#include "Pointer.h"
#include "SensorQuillonData.h"
#include "SensorTimingDetail.h"

class VQCSensorDataRecord : public VQCSensorNapElement {
 public:
  VQCSensorDataRecord() : mTime(0), mPlainLatency(false) {}
  explicit VQCSensorDataRecord(VQCPointer<VQCSensorQuillonData> const& acrData)
      : mData(acrData), mTime(0), mPlainLatency(false) {}
  ~VQCSensorDataRecord() override {}

  // The timing detail, then the payload.
  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override;
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override;

  virtual std::uint32_t getFeatureType() const;
  // The timing detail's text at the start of the buffer, the payload's after it.
  virtual void addStringForm(char* apBuffer);
  // The payload's bytes plus the timing detail's.
  virtual std::uint32_t size() const;

  std::uint32_t getTime() const { return mTime; }
  // The detail held, or a new time stamp of the record's time when it holds none.
  VQCPointer<VQCSensorTimingDetail> getTimingDetail() const;
  // The detail (or the record's time) is at or before the date-time.
  bool isNotAfter(VQCPointer<VQCDateTime> const& acrTime) const;
  VQCPointer<VQCSensorQuillonData> const& getData() const { return mData; }
  // A latency record whose stamp is a VQCSensorTimeStamp and whose payload is
  // a VQCSensorLatencyData, neither of them derived further: the stream writes
  // such a record without asking it, its stamp and payload for sizes and
  // counts, and with the time it was made for (getTime) where that is not 0,
  // which its stamp then also holds. Only VQCSensorLatencyRecord sets it,
  // when it is made.
  bool isPlainLatency() const { return mPlainLatency; }
  // True when the record holds no timing detail object (see above).
  bool holdsNoTimingDetail() const { return mTimingDetail == 0; }

 protected:
  VQCPointer<VQCSensorTimingDetail> mTimingDetail;  // 0: a time stamp of mTime
  VQCPointer<VQCSensorQuillonData> mData;
  std::uint32_t mTime;

 private:
  friend class VQCSensorLatencyRecord;
  bool mPlainLatency;
};

#endif
