// VQCLunMapping: the LUN inventory a target port answered to REPORT LUNS, and
// the exchange that fills the mappings of one refresh, keyed by the target
// port WWN text followed by the adapter node WWN text.
#ifndef QUV_SENSOR_LUNMAPPING_H
#define QUV_SENSOR_LUNMAPPING_H

#include <time.h>  // hbaapi.h uses struct tm without including it

#include <hbaapi.h>

#include <cstdint>

#include "Pointer.h"
#include "VQMap.h"
#include "VQString.h"

class VQCHbaapiAbs;

class VQCLunMapping {
 public:
  // n LUN numbers, all 0; VQCNoMemoryEx "No memory" when they cannot be allocated.
  explicit VQCLunMapping(unsigned int acCount);
  virtual ~VQCLunMapping();
  VQCLunMapping(VQCLunMapping const&) = delete;
  VQCLunMapping& operator=(VQCLunMapping const&) = delete;

  // Element acIndex; an index at or past getNumLuns() is a fatal assertion.
  std::uint64_t& operator[](unsigned int acIndex);
  unsigned int getNumLuns() const { return mNumLuns; }
  // True when one of the LUN numbers equals acLun.
  bool hasLun(std::uint64_t acLun) const;

 private:
  std::uint64_t* mLuns;
  unsigned int mNumLuns;
};

typedef VQCMap<VQCString, VQCPointer<VQCLunMapping> > VQCLunMappings;

// The key of a target port seen through an adapter.
VQCString VQLunMappingKey(HBA_WWN const& acrTargetPort, HBA_WWN const& acrAdapterNode);

// Asks the target port for its LUNs through the adapter, once per key and
// refresh, and stores the answer. A failing exchange raises VQCHbaapiEx and
// stores nothing.
void VQSendReportLuns(VQCHbaapiAbs& arHbaapi, unsigned int aHandle, HBA_WWN aAdapterNode, HBA_WWN aTargetPort,
                      VQCLunMappings& arMappings);

// Stores the LUN numbers of a REPORT LUNS answer of acLength valid bytes
// under the key. Nothing is stored for more than 256 LUNs, nor, with an
// error line, for an answer shorter than its header or than the LUN list it
// announces. A key stored already keeps its first mapping.
void VQProcessReportLunsResponse(unsigned char const* acpAnswer, unsigned int acLength, VQCString const& acrKey,
                                 VQCLunMappings& arMappings);

#endif
