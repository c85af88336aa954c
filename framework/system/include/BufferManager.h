// VQCBufferManager: the system's source of buffers. get(size) hands out a new
// buffer of exactly that length, all zero bytes; reuse takes the caller's
// share back (the buffer goes when its last holder lets go of it). Buffers
// are not recycled: a buffer handed back may still be held elsewhere, for
// example on a queue, and must never be handed out twice.
#ifndef VQ_SYSTEM_BUFFERMANAGER_H
#define VQ_SYSTEM_BUFFERMANAGER_H

#include "Buffer.h"
#include "Pointer.h"

class VQCSystemInterface;

class VQCBufferManager {
 public:
  explicit VQCBufferManager(VQCSystemInterface* apSystem);
  virtual ~VQCBufferManager();

  // Fills the pointer with a buffer of the given length, all zero bytes.
  virtual void get(unsigned int acSize, VQCPointer<VQCBuffer>& arBuffer);
  // Empties the pointer, giving up the caller's share of the buffer.
  virtual void reuse(VQCPointer<VQCBuffer>& arBuffer);

 private:
  VQCSystemInterface* mpSystem;
};

#endif
