// Whole messages over the framework's channels: length-prefixed on fifos,
// one message per read or write on the channels that keep boundaries.
#include "ProtocolHelper.h"

#include <limits.h>

#include <new>
#include <typeinfo>

#include "Deadline.h"

#include "Exceptions.h"
#include "IpcError.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeReaderServer.h"
#include "NamedPipeWriterClient.h"
#include "NamedPipeWriterServer.h"

namespace {

constexpr char const* cFile = "framework/os/src/ProtocolHelper";
constexpr unsigned int cPrefixSize = 4;
// Up to this size prefix and message go out in one write, which a fifo
// delivers whole: a writer that dies between two writes cannot cut such a
// message, and no other writer's bytes can come between its parts.
constexpr unsigned int cSingleWriteLimit = PIPE_BUF;

// Whether the channel is one of the fifo ends (Server or Client). That
// depends on the channel's class alone, so each thread keeps the answer for
// the class it asked about last: a daemon's thread uses one channel over and
// over, and the casts, which fail for a segment, are made once.
template <class Server, class Client, class Channel>
bool sIsStreamClass(Channel& arChannel) {
  struct SLast {
    std::type_info const* mpClass;
    bool mStream;
  };
  static thread_local SLast tlLast = {nullptr, false};
  std::type_info const& lrClass = typeid(arChannel);
  if (tlLast.mpClass != &lrClass) {
    tlLast.mStream = dynamic_cast<Server*>(&arChannel) != nullptr || dynamic_cast<Client*>(&arChannel) != nullptr;
    tlLast.mpClass = &lrClass;
  }
  return tlLast.mStream;
}

bool sIsStream(VQCReader& arReader) {
  return sIsStreamClass<VQCNamedPipeReaderServer, VQCNamedPipeReaderClient>(arReader);
}

bool sIsStream(VQCWriter& arWriter) {
  return sIsStreamClass<VQCNamedPipeWriterServer, VQCNamedPipeWriterClient>(arWriter);
}

void sKeep(VQCBlockReferenceCount*) {}

// A buffer over bytes that someone else owns, for the length of one call to
// a reader or writer: buffer and count live in this object, so nothing is
// allocated. The channel must not keep a share past the call.
class VQCView {
 public:
  VQCView(unsigned char* apBytes, unsigned int acLength)
      : mCount(1, sKeep), mBuffer(apBytes, acLength), mPointer(VQCPointer<VQCBuffer>::inBlock(&mBuffer, &mCount)) {}
  ~VQCView() { VQ_ASSERT(1 == mPointer.useCount(), "1 == mPointer.useCount()", "~VQCView", cFile); }
  VQCView(VQCView const&) = delete;
  VQCView& operator=(VQCView const&) = delete;

  VQCPointer<VQCBuffer>& get() { return mPointer; }

 private:
  VQCBlockReferenceCount mCount;
  VQCBuffer mBuffer;
  VQCPointer<VQCBuffer> mPointer;
};

// Buffer and count in one allocation.
VQCPointer<VQCBuffer> sNewBuffer(unsigned int acLength) { return VQCPointer<VQCBuffer>::make(acLength, 0u); }

// Writes every byte, again and again while the writer takes part of them.
void sWriteAll(VQCWriter& arWriter, unsigned char* apBytes, unsigned int acLength) {
  unsigned int lDone = 0;
  while (lDone < acLength) {
    VQCView lPart(apBytes + lDone, acLength - lDone);
    unsigned int lCount = 0;
    arWriter.write(lPart.get(), lCount);
    if (lCount == 0 || lCount > acLength - lDone)
      VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "The channel took %u of %u message bytes", lDone, acLength);
    lDone += lCount;
  }
}

// Reads exactly acLength bytes; each read waits as the channel's read does
// (on a fifo, up to 10 s for a byte; a writer gone is seen at once). With a
// deadline (a message whose first byte is in), a message still not whole
// when a read returns after it is given up: a writer that sends a byte now
// and then cannot keep a message open past its limit.
void sReadAll(VQCReader& arReader, unsigned char* apBytes, unsigned int acLength,
              VQCDeadline const* apDeadline = nullptr) {
  unsigned int lDone = 0;
  while (lDone < acLength) {
    VQCView lPart(apBytes + lDone, acLength - lDone);
    unsigned int lCount = 0;
    arReader.read(lPart.get(), lCount);
    if (lCount == 0 || lCount > acLength - lDone)
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The channel ended after %u of %u message bytes", lDone, acLength);
    lDone += lCount;
    if (lDone < acLength && apDeadline != nullptr && apDeadline->passed())
      VQIpcThrow<VQCTimeOutEx>(VQEC_TimeOut, "%u of %u message bytes came within the message's time limit", lDone,
                               acLength);
  }
}

void sSkip(VQCReader& arReader, unsigned int acLength, VQCDeadline const& acrDeadline) {
  static thread_local unsigned char tlScratch[64 * 1024];
  while (acLength > 0) {
    unsigned int lChunk = acLength < sizeof tlScratch ? acLength : unsigned(sizeof tlScratch);
    sReadAll(arReader, tlScratch, lChunk, &acrDeadline);
    acLength -= lChunk;
  }
}

void sSendFramed(VQCWriter& arWriter, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) {
  unsigned int lLength = acrBuffer->getLength();
  if (lLength > VQCProtocolHelper::cMaxFifoMessage)
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "A message of %u bytes is longer than the %u bytes a fifo carries",
                                 lLength, VQCProtocolHelper::cMaxFifoMessage);
  unsigned char lPrefix[cPrefixSize] = {static_cast<unsigned char>(lLength >> 24),
                                        static_cast<unsigned char>(lLength >> 16),
                                        static_cast<unsigned char>(lLength >> 8), static_cast<unsigned char>(lLength)};
  // The buffer's bytes are only read: the writer takes them as const.
  unsigned char* lpBytes = const_cast<unsigned char*>(static_cast<unsigned char const*>(static_cast<VQCBuffer const&>(*acrBuffer)));
  if (lLength + cPrefixSize <= cSingleWriteLimit) {
    unsigned char lWhole[cSingleWriteLimit];
    for (unsigned int i = 0; i < cPrefixSize; ++i) lWhole[i] = lPrefix[i];
    for (unsigned int i = 0; i < lLength; ++i) lWhole[cPrefixSize + i] = lpBytes[i];
    sWriteAll(arWriter, lWhole, lLength + cPrefixSize);
  } else {
    sWriteAll(arWriter, lPrefix, cPrefixSize);
    sWriteAll(arWriter, lpBytes, lLength);
  }
  arCount = lLength;
}

// Drops every byte waiting on the stream, without waiting for more: after a
// bad length prefix, or a message that stopped in its middle, nothing tells
// where the next message starts, and the stream is back in step only once
// what is left of the bad one is gone. A writer sends each message of up to
// PIPE_BUF bytes in one write, so what follows arrives whole and in step.
// Bounded, so that a writer that never stops cannot keep the reader here.
unsigned int sDropPending(VQCReader& arReader) {
  static thread_local unsigned char tlScratch[4096];
  unsigned int lDropped = 0;
  for (unsigned int lRound = 0; lRound < 1024; ++lRound) {
    try {
      arReader.waitForActivity(0);
    } catch (VQCTimeOutEx const&) {
      break;
    }
    VQCView lPart(tlScratch, sizeof tlScratch);
    unsigned int lCount = 0;
    try {
      arReader.read(lPart.get(), lCount);
    } catch (VQCException const&) {
      break;  // the writer went away, or nothing came after all
    }
    if (lCount == 0) break;
    lDropped += lCount;
  }
  return lDropped;
}

void sReceiveFramedBody(VQCReader& arReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int acLength,
                        VQCDeadline const& acrDeadline) {
  if (arBuffer != 0) {
    unsigned int lRoom = arBuffer->getLength();
    if (acLength > lRoom) {
      sSkip(arReader, acLength, acrDeadline);
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed,
                                  "A message of %u bytes is longer than the buffer of %u bytes; it was dropped",
                                  acLength, lRoom);
    }
    sReadAll(arReader, *arBuffer, acLength, &acrDeadline);
    arBuffer->setLength(acLength);
  } else {
    VQCPointer<VQCBuffer> lMessage = sNewBuffer(acLength);
    sReadAll(arReader, *lMessage, acLength, &acrDeadline);
    arBuffer = lMessage;
  }
}

// One message: the first byte is waited for as any read waits (a time-out
// there consumed nothing). From the first byte on the whole message must come
// within cFrameLimitMs (checked as bytes come; a channel with no byte for a
// read's wait ends it sooner); a message that does not, or whose length is
// above the limit, is dropped together with every byte then waiting
// (VQCReadFailedEx).
void sReceiveFramed(VQCReader& arReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
  unsigned char lPrefix[cPrefixSize];
  sReadAll(arReader, lPrefix, 1);
  VQCDeadline const lDeadline(VQCProtocolHelper::cFrameLimitMs);
  unsigned int lLength = 0;
  try {
    sReadAll(arReader, lPrefix + 1, cPrefixSize - 1, &lDeadline);
    lLength = (unsigned(lPrefix[0]) << 24) | (unsigned(lPrefix[1]) << 16) | (unsigned(lPrefix[2]) << 8) |
              unsigned(lPrefix[3]);
    if (lLength > VQCProtocolHelper::cMaxFifoMessage) {
      sDropPending(arReader);
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed,
                                  "A fifo message announces %u bytes, more than the %u allowed; it was dropped",
                                  lLength, VQCProtocolHelper::cMaxFifoMessage);
    }
    sReceiveFramedBody(arReader, arBuffer, lLength, lDeadline);
  } catch (VQCTimeOutEx const& e) {
    sDropPending(arReader);
    VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "A fifo message stopped in its middle; it was dropped (%s)",
                                e.what());
  }
  arCount = lLength;
}

void sReceiveMessage(VQCReader& arReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
  unsigned int lCount = 0;
  if (arBuffer != 0) {
    arReader.read(arBuffer, lCount);
    if (lCount > arBuffer->getLength())
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The channel reported %u bytes for a buffer of %u", lCount,
                                  arBuffer->getLength());
    arBuffer->setLength(lCount);
  } else {
    static thread_local unsigned char tlScratch[VQCProtocolHelper::cMaxSegmentMessage];
    VQCView lScratch(tlScratch, sizeof tlScratch);
    arReader.read(lScratch.get(), lCount);
    if (lCount > sizeof tlScratch)
      VQIpcThrow<VQCReadFailedEx>(VQEC_ReadFailed, "The channel reported %u bytes for a buffer of %u", lCount,
                                  unsigned(sizeof tlScratch));
    VQCPointer<VQCBuffer> lMessage = sNewBuffer(lCount);
    lMessage->copy(tlScratch, lCount);
    arBuffer = lMessage;
  }
  arCount = lCount;
}

}  // namespace

void VQCProtocolHelper::send(VQCWriter& arWriter, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount) {
  if (sIsStream(arWriter)) {
    sSendFramed(arWriter, acrBuffer, arCount);
    return;
  }
  unsigned int lLength = acrBuffer->getLength();
  unsigned int lCount = 0;
  arWriter.write(acrBuffer, lCount);
  if (lCount != lLength)
    VQIpcThrow<VQCWriteFailedEx>(VQEC_WriteFailed, "The channel took %u of %u message bytes", lCount, lLength);
  arCount = lCount;
}

void VQCProtocolHelper::receive(VQCReader& arReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount) {
  if (sIsStream(arReader))
    sReceiveFramed(arReader, arBuffer, arCount);
  else
    sReceiveMessage(arReader, arBuffer, arCount);
}

unsigned int VQCProtocolHelper::dropPending(VQCReader& arReader) { return sDropPending(arReader); }

void VQCProtocolHelper::waitForActivity(VQCReader& arReader, unsigned int acSeconds) {
  arReader.waitForActivity(acSeconds);
}

bool VQCProtocolHelper::awaitActivity(VQCReader& arReader, unsigned int acSeconds) {
  return arReader.awaitActivity(acSeconds);
}

void VQCProtocolHelper::write(VQCPointer<VQCWriter> const& acrWriter, VQCPointer<VQCBuffer> const& acrBuffer,
                              unsigned int acFlags) {
  if (acFlags != 0) throw VQCNotSupportedEx("Unknown protocol helper flags", VQEC_NotSupported);
  unsigned int lCount = 0;
  send(*acrWriter, acrBuffer, lCount);
}

void VQCProtocolHelper::read(VQCPointer<VQCReader> const& acrReader, VQCPointer<VQCBuffer>& arBuffer,
                             unsigned int acFlags) {
  if (acFlags != 0) throw VQCNotSupportedEx("Unknown protocol helper flags", VQEC_NotSupported);
  unsigned int lCount = 0;
  receive(*acrReader, arBuffer, lCount);
}
