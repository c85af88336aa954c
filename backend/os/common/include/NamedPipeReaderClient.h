// VQCNamedPipeReaderClient: the reading end of a fifo on the client side. It owns its
// VQCNamedPipe and forwards every operation to it unchanged.
#ifndef VQ_OS_COMMON_NAMEDPIPEREADERCLIENT_H
#define VQ_OS_COMMON_NAMEDPIPEREADERCLIENT_H

#include <new>

#include "Reader.h"
#include "Client.h"
#include "Log.h"
#include "NamedPipe.h"
#include "Pointer.h"
#include "VQString.h"

// Presents a client-side fifo as a VQCReader and a VQCClient, so that code waiting for bytes needs
// to know neither the path nor the pipe class. Construction only stores the settings; open has to
// come before reading.
class VQCNamedPipeReaderClient : public VQCReader, public VQCClient {
  static constexpr char const* cFile = "backend/os/common/include/NamedPipeReaderClient";

 public:
  VQCNamedPipeReaderClient(VQCString const& acrPath, unsigned char acMode) : mNamedPipe() {
    VQ_TRACE("VQCNamedPipeReaderClient", cFile, "Entered");
    // Direction 1 is the reading end. With nothrow, a failed allocation hands VQCPointer a null
    // instead of throwing std::bad_alloc here.
    VQCPointer<VQCNamedPipe> lPipe(new (std::nothrow) VQCNamedPipe(acrPath, 1, acMode, VQCM_Client),
                                   VQPST_Individual, VQPAT_New);
    mNamedPipe = lPipe;
    VQ_TRACE("VQCNamedPipeReaderClient", cFile, "Left");
  }
  ~VQCNamedPipeReaderClient() override {
    VQ_TRACE("~VQCNamedPipeReaderClient", cFile, "Entered");
    VQ_TRACE("~VQCNamedPipeReaderClient", cFile, "Left");
  }

  void read(VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) override { mNamedPipe->read(arBuffer, arCount); }
  void waitForActivity(unsigned int acSeconds) override { mNamedPipe->waitForActivity(acSeconds); }
  // Replaces the inherited version, which would throw and catch a VQCTimeOutEx for each period
  // that passes without bytes.
  bool awaitActivity(unsigned int acSeconds) override { return mNamedPipe->awaitActivity(acSeconds); }
  virtual void open() { mNamedPipe->open(); }
  virtual void close() { mNamedPipe->close(); }
  void connect() override { mNamedPipe->connect(); }

 private:
  VQCPointer<VQCNamedPipe> mNamedPipe;
};

#endif
