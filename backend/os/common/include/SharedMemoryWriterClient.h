// VQCSharedMemoryWriterClient: the writing end of a shared-memory segment on the client
// side. It owns its VQCSharedMemory and forwards every operation to it
// unchanged.
#ifndef VQ_OS_COMMON_SHAREDMEMORYWRITERCLIENT_H
#define VQ_OS_COMMON_SHAREDMEMORYWRITERCLIENT_H

#include <new>

#include "Writer.h"
#include "Client.h"
#include "Pointer.h"
#include "SharedMemory.h"

class VQCSharedMemoryWriterClient : public VQCWriter, public VQCClient {
 public:
  VQCSharedMemoryWriterClient(int const& acrKey, unsigned long acSize) : mSharedMemory() {
    VQCPointer<VQCSharedMemory> lSegment(new (std::nothrow) VQCSharedMemory(acrKey, acSize, VQCM_Client),
                                         VQPST_Individual, VQPAT_New);
    mSharedMemory = lSegment;
  }
  ~VQCSharedMemoryWriterClient() override {}

  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override { mSharedMemory->write(acrBuffer, arCount); }
  virtual void open() { mSharedMemory->open(); }
  virtual void close() { mSharedMemory->close(); }
  void connect() override { mSharedMemory->connect(); }
  // How long a write waits for the reader to empty the slot.
  void setTimeoutMs(unsigned int acMs) { mSharedMemory->setTimeoutMs(acMs); }

 private:
  VQCPointer<VQCSharedMemory> mSharedMemory;
};

#endif
