// VQCSensorQAPIAdapterRegistry: the data-provider adapters by the Collector
// request type they serve and by each capability bit they announce. Filled
// while the sensor starts and read-only afterwards, so it has no lock; the
// lists it hands out are its own, shared, and never changed by callers.
#ifndef VQ_SENSOR_QAPIADAPTERREGISTRY_H
#define VQ_SENSOR_QAPIADAPTERREGISTRY_H

#include <cstdint>

#include "Pointer.h"
#include "SensorQuillonApiInterface.h"
#include "VQList.h"
#include "VQMap.h"

typedef VQCList<VQCPointer<VQCSensorQuillonApiInterface> > VQCSensorQapiAdapterList;

class VQCSensorQAPIAdapterRegistry {
 public:
  VQCSensorQAPIAdapterRegistry();
  virtual ~VQCSensorQAPIAdapterRegistry() {}

  // Files the adapter under the request type and under each of its
  // capability bits. The same adapter twice under one type: VQCExistsEx (10),
  // and nothing changes.
  void add(uint32_t aType, VQCPointer<VQCSensorQuillonApiInterface> const& arQapiAdapterHandle);
  // The type's adapters; VQCNotFoundEx (8) for a type without any.
  void get(uint32_t aType, VQCPointer<VQCSensorQapiAdapterList>& arList);
  // The type's only adapter; VQCNotFoundEx (8) for none, VQCInvalidEx (6) for several.
  void getUnique(uint32_t aType, VQCPointer<VQCSensorQuillonApiInterface>& arAdapter);
  // Every adapter once, in registration order; VQCNotFoundEx (8) for none.
  void getAll(VQCSensorQapiAdapterList& arList);
  // The adapters of one capability bit; VQCNotFoundEx (8) when there are
  // none or the value is not one of the six bits.
  void getAllCapable(uint32_t aCapability, VQCPointer<VQCSensorQapiAdapterList>& arList);
  bool has(uint32_t aType);
  bool hasCapable(uint32_t aCapability);
  void getNumberOfMessageTypes(uint32_t& arCount);

 private:
  typedef VQCMap<uint32_t, VQCPointer<VQCSensorQapiAdapterList> > ListMap;

  ListMap mTypeMap;
  ListMap mCapabilityMap;
  VQCSensorQapiAdapterList mAdapters;
};

#endif
