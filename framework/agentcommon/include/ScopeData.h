// VQCScopeData: one consolidated scope event as the scope agent records it and
// the sensor files it: the event kind, the event-data bytes and, for events
// about a remote port, the port's and node's world wide names.
//
// The scope agent builds it, grows its event data while consolidating and
// writes it with encode; the sensor reads it back with decode. Both ends use
// the one element codec:
//   u8 category, u8 subcategory, octets event data (length 0 when none),
//   u8 names present (0 or 1), and when 1 the port name, then the node name
//   (each VQCWorldWideName::encode).
// encodeSize and numEncodedElements describe the sensor's captured-data form
// instead (Collector side): u8 category, u8 subcategory, the event data as one
// octet element when there is any, the node and the port name as octet
// elements when present.
#ifndef VQ_AGENTCOMMON_SCOPEDATA_H
#define VQ_AGENTCOMMON_SCOPEDATA_H

#include <cstdint>

#include "Buffer.h"
#include "Pointer.h"
#include "ScopeEvent.h"
#include "WorldWideName.h"

class VQCEncodableOutStream;
class VQCEncodableInStream;

class VQCScopeData {
 public:
  // Nothing set: no event, no event data, no names; filled by decode.
  VQCScopeData();
  // A copy of the aLength bytes becomes the event data; aLimit bounds the event
  // data that appendEventData may grow it to (0: no bound).
  VQCScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes, std::uint32_t aLength,
               std::uint32_t aLimit);
  VQCScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes, std::uint32_t aLength,
               std::uint32_t aLimit, VQCPointer<VQCWorldWideName> const& acrPortName,
               VQCPointer<VQCWorldWideName> const& acrNodeName);
  virtual ~VQCScopeData();

  // Appends bytes to the event data. An append that would bring the event data
  // to the limit or past it raises VQCInvalidEx and changes nothing.
  void appendEventData(unsigned char const* acpBytes, std::uint32_t aLength);

  virtual std::uint32_t eventDataSize() const { return mEventDataSize; }

  // Writable bytes of the event data (0 when there is none), for setting bits
  // in place; the length stays eventDataSize().
  unsigned char* getEventDataBytes();

  std::uint8_t getCategory() const;
  std::uint8_t getSubcategory() const;

  VQCPointer<VQCScopeEvent> const& getEvent() const { return mEvent; }
  VQCPointer<VQCBuffer> const& getEventData() const { return mEventData; }
  bool hasNames() const { return mNamesPresent; }
  VQCPointer<VQCWorldWideName> const& getPortName() const { return mPortName; }
  VQCPointer<VQCWorldWideName> const& getNodeName() const { return mNodeName; }
  std::uint32_t getLimit() const { return mLimit; }

  void encode(VQCEncodableOutStream& arOut) const;
  // Replaces the content with what the stream holds; bad input raises an
  // exception of the family and leaves this object unchanged.
  void decode(VQCEncodableInStream& arIn);

  // Bytes and top-level elements of the captured-data form (see above).
  std::uint32_t encodeSize() const;
  std::uint32_t numEncodedElements() const;
  // Raw bytes the data occupies: category, subcategory, names flag, the event
  // data length and bytes, and 16 bytes of names when present.
  std::uint32_t size() const;

 private:
  void __setEventData(unsigned char const* acpBytes, std::uint32_t aLength);

  VQCPointer<VQCScopeEvent> mEvent;
  VQCPointer<VQCBuffer> mEventData;
  bool mNamesPresent;
  VQCPointer<VQCWorldWideName> mPortName;
  VQCPointer<VQCWorldWideName> mNodeName;
  std::uint32_t mEventDataSize;
  std::uint32_t mLimit;
};

#endif
