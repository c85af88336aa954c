// VQCSharedMemoryReaderServer: the reading end of a shared-memory segment on the server
// side. It owns its VQCSharedMemory and forwards every operation to it
// unchanged.
#ifndef VQ_OS_COMMON_SHAREDMEMORYREADERSERVER_H
#define VQ_OS_COMMON_SHAREDMEMORYREADERSERVER_H

#include <new>

#include "Reader.h"
#include "Server.h"
#include "Pointer.h"
#include "SharedMemory.h"

// Gives the server process the read half of a segment; the server mode passed on by the
// constructor is what makes open create the segment and close remove it. Destroying this object
// leaves the segment in place, so close comes first.
class VQCSharedMemoryReaderServer : public VQCReader, public VQCServer {
 public:
  VQCSharedMemoryReaderServer(int const& acrKey, unsigned long acSize) : mSharedMemory() {
    VQCPointer<VQCSharedMemory> lSegment(new (std::nothrow) VQCSharedMemory(acrKey, acSize, VQCM_Server),
                                         VQPST_Individual, VQPAT_New);
    mSharedMemory = lSegment;
  }
  ~VQCSharedMemoryReaderServer() override {}

  void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) override { mSharedMemory->read(arBuffer, arCount); }
  void waitForActivity(unsigned int acSeconds) override { mSharedMemory->waitForActivity(acSeconds); }
  bool awaitActivity(unsigned int acSeconds) override { return mSharedMemory->awaitActivity(acSeconds); }
  virtual void open() { mSharedMemory->open(); }
  virtual void close() { mSharedMemory->close(); }
  // Creates nothing, since VQCSharedMemory::create is empty, as are destroy and accept below.
  // Calling destroy in place of close would leave the segment behind.
  void create() override { mSharedMemory->create(); }
  void destroy() override { mSharedMemory->destroy(); }
  void accept() override { mSharedMemory->accept(); }

 private:
  VQCPointer<VQCSharedMemory> mSharedMemory;
};

#endif
