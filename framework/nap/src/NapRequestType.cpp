#include "NapRequestType.h"

#include "NapStream.h"
#include "NapTypes.h"
#include "NapWire.h"

void VQCNapRequestType::encode(VQCNapOutStream& arStream) const {
  arStream << mRequestVersion;
  encodeElements(arStream);
}

void VQCNapRequestType::decodeElements(VQCElementDecoder& arDecoder) {
  // A known type without elements must carry none; the elements of a type
  // this layer does not know are checked and dropped.
  if (NapIsRequestType(mType)) {
    if (!arDecoder.atEnd()) NapFail("Request carries elements its type does not have");
    return;
  }
  NapSkipElements(arDecoder);
}
