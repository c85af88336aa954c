// VQCSharedMemoryWriterServer: the writing end of a shared-memory segment on the server
// side. It owns its VQCSharedMemory and forwards every operation to it
// unchanged.
#ifndef VQ_OS_COMMON_SHAREDMEMORYWRITERSERVER_H
#define VQ_OS_COMMON_SHAREDMEMORYWRITERSERVER_H

#include <new>

#include "Writer.h"
#include "Server.h"
#include "Pointer.h"
#include "SharedMemory.h"

class VQCSharedMemoryWriterServer : public VQCWriter, public VQCServer {
 public:
  VQCSharedMemoryWriterServer(int const& acrKey, unsigned long acSize) : mSharedMemory() {
    VQCPointer<VQCSharedMemory> lSegment(new (std::nothrow) VQCSharedMemory(acrKey, acSize, VQCM_Server),
                                         VQPST_Individual, VQPAT_New);
    mSharedMemory = lSegment;
  }
  ~VQCSharedMemoryWriterServer() override {}

  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override { mSharedMemory->write(acrBuffer, arCount); }
  virtual void open() { mSharedMemory->open(); }
  virtual void close() { mSharedMemory->close(); }
  void create() override { mSharedMemory->create(); }
  void destroy() override { mSharedMemory->destroy(); }
  void accept() override { mSharedMemory->accept(); }

 private:
  VQCPointer<VQCSharedMemory> mSharedMemory;
};

#endif
