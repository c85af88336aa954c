// VQCNamedPipeReaderServer: the reading end of a fifo on the server side. It owns its
// VQCNamedPipe and forwards every operation to it unchanged.
#ifndef VQ_OS_COMMON_NAMEDPIPEREADERSERVER_H
#define VQ_OS_COMMON_NAMEDPIPEREADERSERVER_H

#include <new>

#include "Reader.h"
#include "Server.h"
#include "Log.h"
#include "NamedPipe.h"
#include "Pointer.h"
#include "VQString.h"

// Joins the reading operations of VQCReader to the server's duties of creating, accepting on and
// destroying the fifo, all carried out on one VQCNamedPipe. Constructing it touches no fifo, as
// the pipe starts closed.
class VQCNamedPipeReaderServer : public VQCReader, public VQCServer {
  static constexpr char const* cFile = "backend/os/common/include/NamedPipeReaderServer";

 public:
  VQCNamedPipeReaderServer(VQCString const& acrPath, unsigned char acMode) : mNamedPipe() {
    VQ_TRACE("VQCNamedPipeReaderServer", cFile, "Entered");
    VQCPointer<VQCNamedPipe> lPipe(new (std::nothrow) VQCNamedPipe(acrPath, 1, acMode, VQCM_Server),
                                   VQPST_Individual, VQPAT_New);
    mNamedPipe = lPipe;
    VQ_TRACE("VQCNamedPipeReaderServer", cFile, "Left");
  }
  // The body only traces. A descriptor still open is closed by the pipe's own destructor, but the
  // fifo stays in place; removing it is a separate step, destroy.
  ~VQCNamedPipeReaderServer() override {
    VQ_TRACE("~VQCNamedPipeReaderServer", cFile, "Entered");
    VQ_TRACE("~VQCNamedPipeReaderServer", cFile, "Left");
  }

  // The wait for a first byte is bounded by the pipe's cIoTimeoutMs, 10 seconds, whereas the two
  // waits below take their limit from the caller.
  void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) override { mNamedPipe->read(arBuffer, arCount); }
  void waitForActivity(unsigned int acSeconds) override { mNamedPipe->waitForActivity(acSeconds); }
  bool awaitActivity(unsigned int acSeconds) override { return mNamedPipe->awaitActivity(acSeconds); }
  virtual void open() { mNamedPipe->open(); }
  virtual void close() { mNamedPipe->close(); }
  void create() override { mNamedPipe->create(); }
  void destroy() override { mNamedPipe->destroy(); }
  void accept() override { mNamedPipe->accept(); }

 private:
  VQCPointer<VQCNamedPipe> mNamedPipe;
};

#endif
