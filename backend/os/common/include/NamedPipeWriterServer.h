// VQCNamedPipeWriterServer: the writing end of a fifo on the server side. It owns its
// VQCNamedPipe and forwards every operation to it unchanged.
#ifndef VQ_OS_COMMON_NAMEDPIPEWRITERSERVER_H
#define VQ_OS_COMMON_NAMEDPIPEWRITERSERVER_H

#include <new>

#include "Writer.h"
#include "Server.h"
#include "Log.h"
#include "NamedPipe.h"
#include "Pointer.h"
#include "VQString.h"

// Gives the server side a VQCWriter whose fifo it also creates and destroys, with a single
// VQCNamedPipe behind both roles. The pipe holds the open or closed state; this class keeps none
// of its own.
class VQCNamedPipeWriterServer : public VQCWriter, public VQCServer {
  static constexpr char const* cFile = "backend/os/common/include/NamedPipeWriterServer";

 public:
  VQCNamedPipeWriterServer(VQCString const& acrPath, unsigned char acMode) : mNamedPipe() {
    VQ_TRACE("VQCNamedPipeWriterServer", cFile, "Entered");
    // The 2 and VQCM_Server are fixed here, so callers choose only the path and the open mode,
    // which the pipe keeps as given.
    VQCPointer<VQCNamedPipe> lPipe(new (std::nothrow) VQCNamedPipe(acrPath, 2, acMode, VQCM_Server),
                                   VQPST_Individual, VQPAT_New);
    mNamedPipe = lPipe;
    VQ_TRACE("VQCNamedPipeWriterServer", cFile, "Left");
  }
  ~VQCNamedPipeWriterServer() override {
    VQ_TRACE("~VQCNamedPipeWriterServer", cFile, "Entered");
    VQ_TRACE("~VQCNamedPipeWriterServer", cFile, "Left");
  }

  // A full fifo makes this wait for room, up to the pipe's cIoTimeoutMs, before VQCTimeOutEx.
  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override { mNamedPipe->write(acrBuffer, arCount); }
  virtual void open() { mNamedPipe->open(); }
  virtual void close() { mNamedPipe->close(); }
  void create() override { mNamedPipe->create(); }
  void destroy() override { mNamedPipe->destroy(); }
  void accept() override { mNamedPipe->accept(); }

 private:
  VQCPointer<VQCNamedPipe> mNamedPipe;
};

#endif
