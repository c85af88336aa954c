// VQCSharedMemory: one end of a shared-memory segment found by its key. The
// side given to the constructor decides, in open and close, whether the
// segment is created and removed (server) or attached and detached (client);
// every operation hands the descriptor to the framework's OsSharedMemory
// functions and lets their exceptions through unchanged.
#ifndef VQ_OS_COMMON_SHAREDMEMORY_H
#define VQ_OS_COMMON_SHAREDMEMORY_H

#include <cstdint>

#include "Buffer.h"
#include "ConnectionMode.h"
#include "Exceptions.h"
#include "Ipc.h"
#include "Log.h"
#include "OsSharedMemory.h"
#include "Pointer.h"

class VQCSharedMemory : public virtual VQCIpc {
  static constexpr char const* cFile = "backend/os/common/include/SharedMemory";

 public:
  // The descriptor holds the size in 16 bits: a larger size is refused with
  // VQCInvalidEx rather than cut down to a different segment size.
  VQCSharedMemory(int const& acrKey, unsigned long acSize, VQEConnectionMode acMode) : mShmDesc(), mConnectionMode(acMode) {
    if (acSize > 0xFFFFul) {
      VQ_LOG(VQLL_Error, "-E-", "VQCSharedMemory", cFile, "Shared-memory size %lu for key 0x%x exceeds 65535 bytes",
             acSize, unsigned(acrKey));
      throw VQCInvalidEx("Shared-memory size exceeds 65535 bytes", VQEC_Invalid);
    }
    mShmDesc.mKey = acrKey;
    mShmDesc.mSize = static_cast<uint16_t>(acSize);
  }
  // Leaves the segment as it is: the owner closes it first.
  ~VQCSharedMemory() override {}

  void open() override { OsSharedMemoryOpen(mShmDesc, mConnectionMode); }
  void close() override { OsSharedMemoryClose(mShmDesc, mConnectionMode); }
  virtual void create() {}
  virtual void destroy() {}
  virtual void accept() {}
  virtual void connect() {}
  virtual void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
    unsigned char* lpData = *arBuffer;
    unsigned int lLength = arBuffer->getLength();
    OsSharedMemoryRead(mShmDesc, lpData, lLength, arCount);
  }
  virtual void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) {
    unsigned char const* lpData = static_cast<VQCBuffer const&>(*acrBuffer);
    unsigned int lLength = acrBuffer->getLength();
    OsSharedMemoryWrite(mShmDesc, lpData, lLength, arCount);
  }
  virtual void waitForActivity(unsigned int acSeconds) { OsSharedMemoryWaitForActivity(mShmDesc, acSeconds); }
  virtual bool awaitActivity(unsigned int acSeconds) { return OsSharedMemoryAwaitActivity(mShmDesc, acSeconds); }
  // How long a write waits for the slot to empty, and a read for a message
  // (VQShmDesc::cDefaultTimeoutMs unless set).
  void setTimeoutMs(unsigned int acMs) { mShmDesc.mTimeoutMs = acMs; }

 private:
  VQShmDesc mShmDesc;
  VQEConnectionMode mConnectionMode;
};

#endif
