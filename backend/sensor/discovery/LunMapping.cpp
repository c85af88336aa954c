// REPORT LUNS: the exchange with a target port and the parsing of its answer.
#include "LunMapping.h"

#include <cstdlib>
#include <new>

#include "HbaapiAbs.h"
#include "Log.h"
#include "WorldWideName.h"

namespace {
char const* const cFile = "backend/sensor/SensorIoTreeBuilder";
// The header and 256 entries of 8 bytes: the largest answer that is used.
constexpr unsigned int cAnswerSize = 0x808;
constexpr unsigned int cHeaderSize = 8;
constexpr unsigned int cEntrySize = 8;
// The parser rejects a larger count before it multiplies. The value goes with cAnswerSize: 8 + 256
// * 8 = 2056 = 0x808.
constexpr unsigned int cMaxLuns = 256;
}  // namespace

VQCLunMapping::VQCLunMapping(unsigned int acCount) : mLuns(0), mNumLuns(0) {
  // A count of zero still allocates one element, so a null result can only mean that memory ran
  // out. The trailing parentheses zero the elements.
  mLuns = new (std::nothrow) std::uint64_t[acCount == 0 ? 1 : acCount]();
  if (mLuns == 0) throw VQCNoMemoryEx("No memory", VQEC_NoMemory);
  mNumLuns = acCount;
}

VQCLunMapping::~VQCLunMapping() {
  delete[] mLuns;
  mLuns = 0;
  mNumLuns = 0;
}

std::uint64_t& VQCLunMapping::operator[](unsigned int acIndex) {
  VQ_ASSERT(acIndex < mNumLuns, "index < mNumLuns", "operator[]", cFile);
  return mLuns[acIndex];
}

bool VQCLunMapping::hasLun(std::uint64_t acLun) const {
  for (unsigned int lIndex = 0; lIndex < mNumLuns; ++lIndex)
    if (mLuns[lIndex] == acLun) return true;
  return false;
}

// The order, target port before adapter node, must match the key that __processTargetMappings puts
// together itself, or its lookup finds no answer.
VQCString VQLunMappingKey(HBA_WWN const& acrTargetPort, HBA_WWN const& acrAdapterNode) {
  VQCString lKey(VQCWorldWideName(acrTargetPort.wwn).getStringForm());
  lKey += VQCWorldWideName(acrAdapterNode.wwn).getStringForm();
  return lKey;
}

void VQSendReportLuns(VQCHbaapiAbs& arHbaapi, unsigned int aHandle, HBA_WWN aAdapterNode, HBA_WWN aTargetPort,
                      VQCLunMappings& arMappings) {
  VQCString lKey = VQLunMappingKey(aTargetPort, aAdapterNode);
  // Mapping entries often share a target port; once its answer is stored, further entries cost no
  // exchange.
  if (arMappings.hasKey(lKey)) return;
  unsigned char* lpAnswer = static_cast<unsigned char*>(std::malloc(cAnswerSize));
  if (lpAnswer == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
  unsigned int lLength = cAnswerSize;
  try {
    // The call gets the addresses of the buffer and the length, so parsing and freeing use
    // whatever the two hold afterwards.
    arHbaapi.HA_SendReportLUNs(aHandle, aTargetPort, &lpAnswer, &lLength);
    VQProcessReportLunsResponse(lpAnswer, lLength, lKey, arMappings);
  } catch (...) {
    std::free(lpAnswer);
    throw;
  }
  std::free(lpAnswer);
}

void VQProcessReportLunsResponse(unsigned char const* acpAnswer, unsigned int acLength, VQCString const& acrKey,
                                 VQCLunMappings& arMappings) {
  if (acLength < cHeaderSize) {
    VQ_LOG(VQLL_Error, "-E-", "__processReportLUNsResponse", cFile,
           "REPORT LUNS answer for '%s' holds %u bytes, less than its header. SKIP IT!", acrKey.get(), acLength);
    return;
  }
  // The big-endian length counts the entry bytes without the header: 00 00 00 10 is 16 bytes,
  // hence two LUNs.
  unsigned int lListLength = (unsigned(acpAnswer[0]) << 24) | (unsigned(acpAnswer[1]) << 16) |
                             (unsigned(acpAnswer[2]) << 8) | acpAnswer[3];
  unsigned int lCount = lListLength / cEntrySize;
  // This must precede the size test: a length of 0xFFFFFFFF gives 0x1FFFFFFF entries, and 8 +
  // 0x1FFFFFFF * 8 wraps to 0 in 32 bits, which would pass.
  if (lCount > cMaxLuns) return;
  if (cHeaderSize + lCount * cEntrySize > acLength) {
    VQ_LOG(VQLL_Error, "-E-", "__processReportLUNsResponse", cFile,
           "REPORT LUNS answer for '%s' announces %u LUNs in %u bytes. SKIP IT!", acrKey.get(), lCount, acLength);
    return;
  }
  // An answer with no LUNs is stored too; hasLun then fails for every LUN and the walk skips the
  // target's entries.
  VQCPointer<VQCLunMapping> lMapping(new (std::nothrow) VQCLunMapping(lCount), VQPST_Individual, VQPAT_New);
  for (unsigned int lIndex = 0; lIndex < lCount; ++lIndex) {
    // Only the first two of the eight bytes form the number: 01 02 gives 0x0102, which is 258.
    unsigned char const* lpEntry = acpAnswer + cHeaderSize + cEntrySize * lIndex;
    (*lMapping)[lIndex] = (std::uint64_t(lpEntry[0]) << 8) | lpEntry[1];
  }
  try {
    arMappings.insert(acrKey, lMapping);
  } catch (VQCExistsEx const&) {
    VQ_LOG(VQLL_Error, "-E-", "__processReportLUNsResponse", cFile, "Duplicated IOPath '%s' has been detected",
           acrKey.get());
  }
}
