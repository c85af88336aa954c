// The 33-byte header that starts every Collector message: the envelope
// (a structure of six elements: message version, request type, response type,
// request number, sender address, and an octets element that holds the body)
// followed by the head of the body structure (its tag, its element count and
// its first element, a u8 version).
//
//   offset  size  value
//    0      1     0x0c  structure tag of the whole message
//    1      4     6     its element count
//    5      1     2     u8 tag         6  message-layer version
//    7      1     2     u8 tag         8  request type
//    9      1     2     u8 tag        10  response type (0 in a request)
//   11      1     6     u32 tag       12  request number (4 bytes)
//   16      1     6     u32 tag       17  sender IPv4 number form (4 bytes)
//   21      1     10    octets tag    22  octet count: message length - 26
//   26      1     body structure tag (0x0c; 0x8c for captured data and end of data)
//   27      4     body element count (the version element included)
//   31      1     2     u8 tag        32  body version
//
// Values are big-endian. The captured-data stream writes this header at the
// start of every unit and back-patches the two counts (offsets 22 and 27);
// the message layer writes and reads every message with it.
#ifndef VQ_NAP_NAPUNITHEADER_H
#define VQ_NAP_NAPUNITHEADER_H

constexpr unsigned int gcNapUnitHeaderSize = 33;
constexpr unsigned int gcNapOctetCountOffset = 22;
constexpr unsigned int gcNapBodyOffset = 26;
constexpr unsigned int gcNapBodyElementCountOffset = 27;
constexpr unsigned int gcNapBodyVersionOffset = 32;
constexpr unsigned int gcNapEnvelopeElementCount = 6;

// Structure tags of the body.
constexpr unsigned char gcNapStructureTag = 0x0c;
constexpr unsigned char gcNapCapturedDataTag = 0x8c;

struct VQSNapUnitHeader {
  unsigned char mMessageVersion = 0;
  unsigned char mRequestType = 0;
  unsigned char mResponseType = 0;
  unsigned int mRequestNumber = 0;
  unsigned int mSender = 0;       // IPv4 number form
  unsigned int mOctetCount = 0;   // bytes from offset 26 to the end of the message
  unsigned char mBodyTag = gcNapStructureTag;
  unsigned int mBodyElementCount = 1;
  unsigned char mBodyVersion = 0;
};

// Writes the 33 header bytes.
void VQNapWriteUnitHeader(unsigned char (&arBytes)[gcNapUnitHeaderSize], VQSNapUnitHeader const& acrHeader);

// Reads and checks the header at the start of acLength bytes: every tag, the
// envelope count 6, a body structure tag whose low four bits are 0xc, a body
// element count of at least 1, and an octet count of at least 7 that ends
// within acLength bytes and within the message size limit. Bytes after the
// message are not looked at. A violation raises VQCNapException.
void VQNapReadUnitHeader(unsigned char const* acpBytes, unsigned int acLength, VQSNapUnitHeader& arHeader);

#endif
