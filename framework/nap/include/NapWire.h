// Small pieces of the message layer shared by its classes: turning codec
// failures on outside bytes into VQCNapException, walking over elements
// without knowing their meaning, and the wire forms of an address and a
// version.
#ifndef VQ_NAP_NAPWIRE_H
#define VQ_NAP_NAPWIRE_H

#include "Buffer.h"
#include "ElementCodec.h"
#include "Exceptions.h"
#include "IpAddress.h"
#include "Pointer.h"
#include "Version.h"
#include "VQString.h"

class VQCNapOutStream;
class VQCNapInStream;

// Raises VQCNapException (code 6) with the text.
[[noreturn]] void NapFail(char const* acpWhat);

// Runs acrDecode; a failure of the family other than a halt (the codec's
// VQCInvalidEx on bytes that are not what they claim, a missing version)
// comes out as VQCNapException with the same text.
template <class F>
void NapDecoding(F const& acrDecode) {
  try {
    acrDecode();
  } catch (VQCNapException const&) {
    throw;
  } catch (VQCHaltEx const&) {
    throw;
  } catch (VQCException const& e) {
    NapFail(e.what());
  }
}

// Deepest nesting of vectors and structures accepted in a message.
constexpr unsigned int gcNapMaxNesting = 16;

// Reads over one whole element (nested vectors and structures included),
// checking every tag and length. A malformed element raises VQCNapException.
void NapSkipElement(VQCElementDecoder& arDecoder, unsigned int acDepth = 0);

// Reads over the elements up to the end of the decoder's bytes; returns how
// many there were.
unsigned int NapSkipElements(VQCElementDecoder& arDecoder);

// An address as its number form; 0 for an empty pointer.
unsigned int NapAddressNumber(VQCPointer<VQCIpAddress> const& acrAddress);
VQCPointer<VQCIpAddress> NapMakeAddress(unsigned int acNumberForm);

// A version travels as a string element holding its text "a.b.c.d".
unsigned int NapVersionEncodeSize(VQCPointer<VQCVersion> const& acrVersion);
void NapEncodeVersion(VQCNapOutStream& arStream, VQCPointer<VQCVersion> const& acrVersion);
// Reads a version string; a text that is not four decimal numbers raises
// VQCNapException.
VQCPointer<VQCVersion> NapDecodeVersion(VQCElementDecoder& arDecoder);

// The envelope of a message, as read from a stream.
struct VQSNapEnvelope {
  unsigned char mMessageVersion = 0;
  unsigned char mRequestType = 0;
  unsigned char mResponseType = 0;
  unsigned int mRequestNumber = 0;
  unsigned int mSender = 0;
  VQCPointer<VQCBuffer> mBody;
};

// Reads the envelope at the stream's position: a structure of exactly six
// elements (three u8, two u32, octets) of at most 2048 bytes, whose octets
// hold a body of at least the structure header and a u8 version. Anything
// else raises VQCNapException.
void NapReadEnvelope(VQCNapInStream& arStream, VQSNapEnvelope& arEnvelope);

#endif
