// The node and path writers: the record writer on the object's data context,
// then the recorded mark.
#include "SensorIoObjectWriter.h"

namespace {
template <class T>
VQCSensorCapturedDataStream& sWrite(VQCSensorCapturedDataStream& arStream, VQCPointer<T> const& acrObject) {
  VQCPointer<VQCSensorIoDataContext> lContext(acrObject);
  arStream << lContext;
  if (!lContext->isRecorded()) lContext->setRecorded();
  return arStream;
}
}  // namespace

VQCSensorCapturedDataStream& operator<<(VQCSensorCapturedDataStream& arStream,
                                        VQCPointer<VQCSensorIoNode> const& acrNode) {
  return sWrite(arStream, acrNode);
}

VQCSensorCapturedDataStream& operator<<(VQCSensorCapturedDataStream& arStream,
                                        VQCPointer<VQCSensorIoPath> const& acrPath) {
  return sWrite(arStream, acrPath);
}
