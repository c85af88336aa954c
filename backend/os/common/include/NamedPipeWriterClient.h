// VQCNamedPipeWriterClient: the writing end of a fifo on the client side. It owns its
// VQCNamedPipe and forwards every operation to it unchanged.
#ifndef VQ_OS_COMMON_NAMEDPIPEWRITERCLIENT_H
#define VQ_OS_COMMON_NAMEDPIPEWRITERCLIENT_H

#include <new>

#include "Writer.h"
#include "Client.h"
#include "Log.h"
#include "NamedPipe.h"
#include "Pointer.h"
#include "VQString.h"

// Lets a client send buffers through VQCWriter while the server end owns the making of the fifo;
// hence there is connect here but no create or destroy. The pipe starts closed and must be opened
// before write.
class VQCNamedPipeWriterClient : public VQCWriter, public VQCClient {
  static constexpr char const* cFile = "backend/os/common/include/NamedPipeWriterClient";

 public:
  VQCNamedPipeWriterClient(VQCString const& acrPath, unsigned char acMode) : mNamedPipe() {
    VQ_TRACE("VQCNamedPipeWriterClient", cFile, "Entered");
    // Direction 2 is the writing end; VQCM_Client makes the pipe attach to an existing fifo.
    VQCPointer<VQCNamedPipe> lPipe(new (std::nothrow) VQCNamedPipe(acrPath, 2, acMode, VQCM_Client),
                                   VQPST_Individual, VQPAT_New);
    mNamedPipe = lPipe;
    VQ_TRACE("VQCNamedPipeWriterClient", cFile, "Left");
  }
  ~VQCNamedPipeWriterClient() override {
    VQ_TRACE("~VQCNamedPipeWriterClient", cFile, "Entered");
    VQ_TRACE("~VQCNamedPipeWriterClient", cFile, "Left");
  }

  void write(VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) override { mNamedPipe->write(acrBuffer, arCount); }
  // May wait up to cOpenWaitMs, 2 seconds, for the server's fifo and its reading end, then fails
  // with VQCOpenFailedEx.
  virtual void open() { mNamedPipe->open(); }
  virtual void close() { mNamedPipe->close(); }
  void connect() override { mNamedPipe->connect(); }

 private:
  VQCPointer<VQCNamedPipe> mNamedPipe;
};

#endif
