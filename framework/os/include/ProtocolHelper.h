// VQCProtocolHelper: moves whole messages over a reader or writer, so that one
// send on one side is one receive on the other.
// - Named pipes (a byte stream): each message travels as a 4-byte big-endian
//   length followed by the bytes; receive reads until the whole message is in.
// - Shared memory (and any other reader or writer): the channel keeps message
//   boundaries itself; one message is one write and one read.
// docs/ipc.md has the details.
#ifndef VQ_FRAMEWORK_PROTOCOLHELPER_H
#define VQ_FRAMEWORK_PROTOCOLHELPER_H

#include "Buffer.h"
#include "Pointer.h"
#include "Reader.h"
#include "Writer.h"

class VQCProtocolHelper {
 public:
  // The longest message a fifo carries: a length prefix above it is a broken
  // or hostile stream, not a message.
  static constexpr unsigned int cMaxFifoMessage = 16u * 1024u * 1024u;
  // The longest message a shared-memory segment can hold (16-bit size).
  static constexpr unsigned int cMaxSegmentMessage = 0xFFFFu;
  // A fifo message must be whole within this time from its first byte (on
  // the wait clock); one that is not is dropped with every byte then waiting.
  static constexpr long long cFrameLimitMs = 10000;

  VQCProtocolHelper() {}
  virtual ~VQCProtocolHelper() {}

  // Sends the buffer's bytes (its current length) as one message; arCount is
  // the number of message bytes sent. Failures: VQCWriteFailedEx, VQCTimeOutEx.
  void send(VQCWriter& arWriter, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int& arCount);

  // Receives one message. An empty pointer is filled with a new buffer of the
  // message's size; a buffer the caller gives takes a message of up to its
  // current length, and its length becomes the message's. A message that does
  // not fit, or a fifo length prefix above cMaxFifoMessage, raises
  // VQCReadFailedEx (a message that does not fit is taken off the channel
  // first, so the next receive starts at the next message). On a fifo, a
  // message not whole within cFrameLimitMs of its first byte, or with a
  // length above the limit, is dropped with every byte then waiting
  // (VQCReadFailedEx); VQCTimeOutEx only when no byte came at all. arCount
  // is the message's length.
  void receive(VQCReader& arReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int& arCount);

  // Drops every byte waiting on a fifo's reading end, without waiting for
  // more; returns how many. A stream out of step (bytes of no message, an
  // answer nobody waits for any more) is back in step afterwards, as long as
  // nobody writes at that moment.
  unsigned int dropPending(VQCReader& arReader);

  // Returns when the reader has a message waiting; VQCTimeOutEx when acSeconds
  // pass first.
  void waitForActivity(VQCReader& arReader, unsigned int acSeconds);
  // As waitForActivity, but false when acSeconds pass first.
  bool awaitActivity(VQCReader& arReader, unsigned int acSeconds);

  // The calls the programs make on the system's helper: write and read one
  // message. acFlags selects nothing; the programs pass 0.
  void write(VQCPointer<VQCWriter> const& acrWriter, VQCPointer<VQCBuffer> const& acrBuffer, unsigned int acFlags);
  void read(VQCPointer<VQCReader> const& acrReader, VQCPointer<VQCBuffer>& arBuffer, unsigned int acFlags);
};

#endif
