// System V shared memory for the request and response channels: a segment
// holds one message at a time. The segment is a small header (message length,
// full/empty state, a process-shared robust mutex and a change counter)
// followed by the payload area of the descriptor's size; docs/ipc.md gives the
// layout and the rules.
//
// The server side creates the segment with mode 0600. A segment left under the
// key by an earlier process of the same user that is gone is removed and made
// anew; a segment of another user, or one that a running process still uses,
// is refused. The client side attaches to the segment the server created.
//
// A server that closes removes its segment, and a server started again removes
// the stale one it finds; either way the new server makes a new segment under
// the same key. Before each read, write and wait, a client checks that the
// segment it is attached to has not been removed, and otherwise moves to the
// segment now under the key. While there is none yet, a write raises
// VQCWriteFailedEx (nothing is written) and a read or wait keeps looking for
// it, without spinning, until its time is up (then VQCTimeOutEx). A descriptor
// is used by one thread at a time.
#ifndef VQ_FRAMEWORK_OSSHAREDMEMORY_H
#define VQ_FRAMEWORK_OSSHAREDMEMORY_H

#include <cstdint>

#include "ConnectionMode.h"

struct VQShmDesc {
  // Set by the channel's owner.
  int32_t mKey = 0;
  uint16_t mSize = 0;  // payload bytes: the longest message the segment holds
  // Filled and used by the OsSharedMemory functions.
  int mShmId = -1;
  void* mpAddress = nullptr;
  bool mClient = false;  // opened as the client: it follows the server's segment when made anew
  // How long a write waits for the slot to empty, and a read for a message,
  // before VQCTimeOutEx.
  unsigned int mTimeoutMs = cDefaultTimeoutMs;

  static constexpr unsigned int cDefaultTimeoutMs = 5000;
};

// Server: creates the segment (see above) and attaches to it. Client: attaches
// to the server's segment. Failures raise VQCOpenFailedEx.
void OsSharedMemoryOpen(VQShmDesc& arDesc, VQEConnectionMode acMode);

// Detaches; the server also removes the segment. Nothing happens for a
// descriptor that is not open. Failures raise VQCCloseFailedEx.
void OsSharedMemoryClose(VQShmDesc& arDesc, VQEConnectionMode acMode);

// Takes the waiting message whole into apData (room for acMax bytes) and sets
// arCount to its length; waits up to the descriptor's time-out for a message
// (then VQCTimeOutEx). A message longer than acMax is taken out of the slot,
// dropped, and reported by VQCReadFailedEx.
void OsSharedMemoryRead(VQShmDesc& arDesc, unsigned char* apData, unsigned int acMax, unsigned int& arCount);

// Puts acLength bytes into the slot as one message and sets arCount to
// acLength; waits up to the descriptor's time-out for the slot to empty (then
// VQCTimeOutEx). A message longer than the payload area raises
// VQCWriteFailedEx and nothing is written.
void OsSharedMemoryWrite(VQShmDesc& arDesc, unsigned char const* acpData, unsigned int acLength, unsigned int& arCount);

// Returns when a message is waiting; VQCTimeOutEx when acSeconds pass first.
// Not const: a client may move to the segment the server made anew.
void OsSharedMemoryWaitForActivity(VQShmDesc& arDesc, unsigned int acSeconds);

// As OsSharedMemoryWaitForActivity, but returns false when acSeconds pass
// first: a thread that waits again period after period throws nothing.
bool OsSharedMemoryAwaitActivity(VQShmDesc& arDesc, unsigned int acSeconds);

#endif
