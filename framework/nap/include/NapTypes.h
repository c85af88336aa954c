// Numbers and limits of the Collector message layer: request and response
// types, the flag values carried by requests, the fixed positions of the
// message envelope, and the table of message-type names.
#ifndef VQ_NAP_NAPTYPES_H
#define VQ_NAP_NAPTYPES_H

#include "OperatingSystem.h"

// Collector request types: byte 8 of every message (in a response, the type
// of the request answered).
enum VQERequestType : unsigned char {
  VQRT_None = 0,
  VQRT_Handshake = 1,
  VQRT_SetLatencyParams = 2,
  VQRT_SetScopeParams = 3,
  VQRT_GetData = 4,
  VQRT_SetCollectionPeriod = 5,
  VQRT_PauseReporting = 6,
  VQRT_ResumeReporting = 7
};

// Collector response types: byte 10 of every response; 0 in a request.
enum VQEResponseType : unsigned char {
  VQRST_None = 0,
  VQRST_Handshake = 17,
  VQRST_Success = 18,
  VQRST_Failure = 19,
  VQRST_NotAvailable = 20,
  VQRST_Reserved = 21,
  VQRST_OutOfSequence = 22,
  VQRST_CapturedData = 23,
  VQRST_EndOfData = 24
};

// GetData flags: how the sensor serves the request.
enum VQEGetDataFlags : unsigned char { VQGDF_None = 0, VQGDF_Regular = 1, VQGDF_Immediate = 2 };

// GetData merge flags: 1 every record regardless of time, 2 filter by time and
// merge each window's latency records, 0 filter by time without merging.
enum VQEGetDataMergeFlags : unsigned char { VQGDMF_None = 0, VQGDMF_All = 1, VQGDMF_Merge = 2 };

// SetLatencyParams flags: when a re-programming takes effect.
enum VQELatencyFlags : unsigned char { VQLF_None = 0, VQLF_AtBoundary = 1, VQLF_AtOnce = 2 };

// The message-layer version every program speaks.
constexpr unsigned int gcNapMessageVersion = 1;
// A whole message (envelope and body) is at most this many bytes.
constexpr unsigned int gcNapMaxMessageSize = 2048;

// Fixed positions of the message envelope (see NapUnitHeader.h).
constexpr unsigned int gcNapMessageVersionOffset = 6;
constexpr unsigned int gcNapRequestTypeOffset = 8;
constexpr unsigned int gcNapResponseTypeOffset = 10;

// Names of the message types, indexed by the type number (0 to 24).
constexpr unsigned int gcNapMessageTypeCount = 25;
extern char const* const gcNapMessageTypeStrings[gcNapMessageTypeCount];
// The name of a type; "Unknown" for a number beyond the table.
char const* NapMessageTypeString(unsigned int acType);

// True for the request types 1 to 7.
inline bool NapIsRequestType(unsigned int acType) { return acType >= VQRT_Handshake && acType <= VQRT_ResumeReporting; }

#endif
