// VQCNamedPipe: one end of a fifo found by its path. The constructor is header
// code; the other members live in the framework's OS library (framework/os),
// which docs/ipc.md describes: the server end makes the fifo (mode 0600) and
// opens it so that an absent peer neither blocks the open nor makes a reader
// spin on end-of-file; reads take what is there, writes send everything.
#ifndef VQ_OS_COMMON_NAMEDPIPE_H
#define VQ_OS_COMMON_NAMEDPIPE_H

#include "Buffer.h"
#include "ConnectionMode.h"
#include "Ipc.h"
#include "Log.h"
#include "Pointer.h"
#include "VQString.h"

class VQCNamedPipe : public virtual VQCIpc {
  static constexpr char const* cFile = "backend/os/common/include/NamedPipe";

 public:
  // acDirection: 1 reading end, 2 writing end. acMode: the open mode number of
  // the adapter's creator, kept as given.
  VQCNamedPipe(VQCString const& acrPath, unsigned char acDirection, unsigned char acMode,
               VQEConnectionMode acConnection)
      : mPath(acrPath), mHandle(0), mMode(acMode), mDirection(acDirection), mConnectionMode(acConnection) {
    VQ_TRACE("VQCNamedPipe", cFile, "Entered");
    VQ_TRACE("VQCNamedPipe", cFile, "Left");
  }
  // Closes the descriptor if the owner did not; the fifo stays.
  ~VQCNamedPipe() override;

  void open() override;
  void close() override;
  virtual void create();
  virtual void destroy();
  virtual void accept();
  virtual void connect();
  virtual void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount);
  virtual void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount);
  virtual void waitForActivity(unsigned int acSeconds);
  // As waitForActivity, but false when acSeconds pass first.
  virtual bool awaitActivity(unsigned int acSeconds);

  // How long a read waits for its first byte, and a write for room in the
  // fifo, before VQCTimeOutEx.
  static constexpr unsigned int cIoTimeoutMs = 10000;
  // How long a client's open waits for the server's fifo (or, for a writing
  // end, for the server's reading end) before VQCOpenFailedEx.
  static constexpr unsigned int cOpenWaitMs = 2000;

 private:
  int __fd() const { return int(mHandle) - 1; }
  void __openDescriptor(bool acWait);
  void __closeDescriptor();
  bool __reopenAfterHangUp();

  VQCString mPath;
  // The open descriptor plus one; 0 while closed (framework/os/src/NamedPipe.cpp).
  unsigned int mHandle;
  unsigned char mMode;
  unsigned char mDirection;
  VQEConnectionMode mConnectionMode;
};

#endif
