// VQCSharedMemoryReaderClient: the reading end of a shared-memory segment on the client
// side. It owns its VQCSharedMemory and forwards every operation to it
// unchanged.
#ifndef VQ_OS_COMMON_SHAREDMEMORYREADERCLIENT_H
#define VQ_OS_COMMON_SHAREDMEMORYREADERCLIENT_H

#include <new>

#include "Reader.h"
#include "Client.h"
#include "Pointer.h"
#include "SharedMemory.h"

// Gives a client process the read half of a segment, with attaching done by open and detaching by
// close. The destructor closes nothing, so close has to be called first.
class VQCSharedMemoryReaderClient : public VQCReader, public VQCClient {
 public:
  VQCSharedMemoryReaderClient(int const& acrKey, unsigned long acSize) : mSharedMemory() {
    // A size above 65535 is thrown out of the VQCSharedMemory constructor as VQCInvalidEx, so no
    // reader comes into being.
    VQCPointer<VQCSharedMemory> lSegment(new (std::nothrow) VQCSharedMemory(acrKey, acSize, VQCM_Client),
                                         VQPST_Individual, VQPAT_New);
    mSharedMemory = lSegment;
  }
  ~VQCSharedMemoryReaderClient() override {}

  void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) override { mSharedMemory->read(arBuffer, arCount); }
  void waitForActivity(unsigned int acSeconds) override { mSharedMemory->waitForActivity(acSeconds); }
  bool awaitActivity(unsigned int acSeconds) override { return mSharedMemory->awaitActivity(acSeconds); }
  virtual void open() { mSharedMemory->open(); }
  virtual void close() { mSharedMemory->close(); }
  // Has no effect on the segment, because VQCSharedMemory::connect has an empty body; open does
  // the attaching.
  void connect() override { mSharedMemory->connect(); }

 private:
  VQCPointer<VQCSharedMemory> mSharedMemory;
};

#endif
