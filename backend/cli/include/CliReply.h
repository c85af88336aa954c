// Reading a module's reply to one command of quv-cli from the status fifo:
// a u32 length L in host byte order (the text plus its NUL), then L bytes.
// The reader is read only up to the stated length; a length of 0 or past
// cMaxReplyLength is a fault of the peer, not a reply to print.
#ifndef QUV_CLI_CLIREPLY_H
#define QUV_CLI_CLIREPLY_H

#include <cstdio>

#include "Reader.h"

// The longest reply the client accepts (text and NUL). The sensor's longest
// replies (help texts, failure texts) are a few hundred bytes.
constexpr unsigned int cMaxCliReplyLength = 65536;

inline bool VQIsCliReplyLengthValid(unsigned int acLength) {
  return acLength != 0 && acLength <= cMaxCliReplyLength;
}

// Reads the 4 bytes of the reply's length; the reads deliver what the fifo
// holds, so the length may come in parts. The reader's exceptions pass on.
unsigned int VQReadCliReplyLength(VQCReader& arReader);

// Reads the reply of acLength bytes (a valid length) and writes its text to
// apOut as each part arrives, up to the reply's first NUL, never as a format.
// The reader's exceptions pass on.
void VQReadAndPrintCliReply(VQCReader& arReader, unsigned int acLength, FILE* apOut);

#endif
