// VQCSensorScopeData: the payload of a scope record, as the sensor writes it
// for the Collector: u8 category, u8 subcategory, the event data as one octet
// element when there is any, then the node name and the port name as 8-byte
// octet elements when the names are present.
#ifndef VQ_SENSOR_SENSORSCOPEDATA_H
#define VQ_SENSOR_SENSORSCOPEDATA_H

#include "ScopeData.h"
#include "SensorQuillonData.h"

class VQCSensorScopeData : public VQCSensorQuillonData, public VQCScopeData {
 public:
  VQCSensorScopeData() {}
  VQCSensorScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes, std::uint32_t aLength,
                     std::uint32_t aLimit, VQCPointer<VQCWorldWideName> const& acrPortName,
                     VQCPointer<VQCWorldWideName> const& acrNodeName)
      : VQCScopeData(acrEvent, acpBytes, aLength, aLimit, acrPortName, acrNodeName) {}
  VQCSensorScopeData(VQCPointer<VQCScopeEvent> const& acrEvent, unsigned char const* acpBytes, std::uint32_t aLength,
                     std::uint32_t aLimit)
      : VQCScopeData(acrEvent, acpBytes, aLength, aLimit) {}
  ~VQCSensorScopeData() override {}

  std::uint32_t encodeSize(VQCSensorCapturedDataStream& arStream) override { return VQCScopeData::encodeSize(); }
  void encode(VQCSensorCapturedDataStream& arStream) override;
  std::uint32_t numEncodedElements(VQCSensorCapturedDataStream& arStream) override {
    return VQCScopeData::numEncodedElements();
  }

  std::uint32_t getFeatureType() const override { return VQSFT_Scope; }
  void addStringForm(char* apBuffer) override;
  std::uint32_t size() const override { return VQCScopeData::size(); }
};

#endif
