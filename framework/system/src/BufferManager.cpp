#include "BufferManager.h"

#include <new>

#include "Exceptions.h"

VQCBufferManager::VQCBufferManager(VQCSystemInterface* apSystem) : mpSystem(apSystem) {}

VQCBufferManager::~VQCBufferManager() {}

void VQCBufferManager::get(unsigned int acSize, VQCPointer<VQCBuffer>& arBuffer) {
  VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCBuffer(acSize, 0), VQPST_Individual, VQPAT_New);
  arBuffer = lBuffer;
}

void VQCBufferManager::reuse(VQCPointer<VQCBuffer>& arBuffer) {
  // The pointer has no reset: ending its life releases the share and leaves
  // it empty, and a new empty pointer takes its place.
  arBuffer.~VQCPointer<VQCBuffer>();
  new (&arBuffer) VQCPointer<VQCBuffer>();
}
