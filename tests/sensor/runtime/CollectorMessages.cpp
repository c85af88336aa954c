// Collector messages for the sensor's tests and the demo's Collector: requests
// encoded with the message layer as a Collector encodes them, and responses
// decoded with it.
#include "CollectorMessages.h"

#include <new>

#include "CspGetDataReq.h"
#include "CspManager.h"
#include "CspPauseReportingReq.h"
#include "CspResumeReportingReq.h"
#include "CspSetCollectionPeriodReq.h"
#include "CspSetLatencyParamsReq.h"
#include "CspSetScopeParamsReq.h"
#include "CspV1RequestHelper.h"
#include "CspV1ResponseHelper.h"
#include "CspV2RequestHelper.h"
#include "Exceptions.h"
#include "NapHandshakeReq.h"
#include "NapStream.h"
#include "NapV1MessageHandler.h"
#include "NapV1ResponseHelper.h"

namespace sensortest {
namespace {

// The message layer of the Collector's side.
VQCCspManager& layer() {
  // The lambda runs once, on the first call, and every later call gets the same manager. It is
  // never deleted, so it stays usable until the process ends.
  static VQCCspManager* lpManager = [] {
    VQCCspManager* m = new VQCCspManager();
    VQCPointer<VQCNapMessageHandler> h(new VQCNapV1MessageHandler());
    VQCPointer<VQCNapResponseHelper> r(new VQCNapV1ResponseHelper());
    VQCPointer<VQCCspRequestHelper> q1(new VQCCspV1RequestHelper());
    VQCPointer<VQCCspRequestHelper> q2(new VQCCspV2RequestHelper());
    VQCPointer<VQCCspResponseHelper> c(new VQCCspV1ResponseHelper());
    // Only version 1 gets a message handler, the one encode asks for by number. Versions 1 and 2
    // share the response helper objects, while requests have a separate helper for each version.
    m->addMessageHandler(1, h);
    m->addResponseHelper(1, r);
    m->addResponseHelper(2, r);
    m->addCspRequestHelper(1, q1);
    m->addCspRequestHelper(2, q2);
    m->addCspResponseHelper(1, c);
    m->addCspResponseHelper(2, c);
    return m;
  }();
  return *lpManager;
}

VQCPointer<VQCIpAddress> address(char const* text) { return VQCPointer<VQCIpAddress>(new VQCIpAddress(text)); }

// Callers pass a newly allocated element and keep no pointer to it, since e holds it from here on.
// The sender is fixed, and handshake repeats the same address inside its element, so change the
// two together.
VQCPointer<VQCBuffer> encode(VQCNapRequestType* element, unsigned int number, char const* recipient = "10.0.0.1") {
  VQCPointer<VQCNapRequestType> e(element);
  return layer().getCspUtil()->_EncodeRequest_(e, number, address("10.0.0.9"), address(recipient),
                                               layer().getMessageHandler(1));
}

// Reads four bytes, highest first: 00 00 01 02 gives 258. The bytes at to at + 3 must exist. The
// casts keep a top byte of 0x80 or more from being shifted into the sign bit of an int.
unsigned int u32At(VQCBuffer const& b, unsigned int at) {
  unsigned char const* p = b;
  return unsigned(p[at]) << 24 | unsigned(p[at + 1]) << 16 | unsigned(p[at + 2]) << 8 | p[at + 3];
}

}  // namespace

// Starts from an empty table and copies the default entries across, replacing the version of four
// types on the way. With getData 0 and handshake 1, for example, GetData is absent from the result
// and the handshake type has version 1. A type that the default table lacks cannot be added
// through these arguments.
VQCPointer<VQCNapCapability> capability(unsigned char captured, unsigned char getData, unsigned char latency,
                                        unsigned char handshake) {
  VQCPointer<VQCNapCapability> c(new VQCNapCapability(false));
  VQCNapCapability defaults(true);
  for (auto const& entry : defaults.getTypeVersions()) {
    unsigned char version = entry.second;
    if (entry.first == VQRST_CapturedData) version = captured;
    if (entry.first == VQRT_GetData) version = getData;
    if (entry.first == VQRT_SetLatencyParams) version = latency;
    if (entry.first == VQRST_Handshake) version = handshake;
    if (version != 0) c->updateResponseTypeVersion(entry.first, version);
  }
  return c;
}

VQCPointer<VQCBuffer> handshake(unsigned int number, VQCPointer<VQCNapCapability> const& collectorCapability,
                                char const* recipient) {
  VQCPointer<VQCVersion> version(new VQCVersion(5, 1, 0, 0));
  return encode(new VQCNapHandshakeReq(1, version, "collector", address("10.0.0.9"), VQOS_Linux, "test",
                                       collectorCapability),
                number, recipient);
}

// Only the flags vary between calls. The cast lets a test send any byte, including combinations
// the enum has no name for.
VQCPointer<VQCBuffer> getData(unsigned int number, unsigned char flags) {
  return encode(new VQCCspGetDataReq(2, static_cast<VQEGetDataFlags>(flags), VQGDMF_All, 0, 900, 0, 0), number);
}

VQCPointer<VQCBuffer> pauseReporting(unsigned int number) { return encode(new VQCCspPauseReportingReq(1), number); }

VQCPointer<VQCBuffer> resumeReporting(unsigned int number) { return encode(new VQCCspResumeReportingReq(1), number); }

VQCPointer<VQCBuffer> setCollectionPeriod(unsigned int number, unsigned int seconds) {
  return encode(new VQCCspSetCollectionPeriodReq(1, seconds), number);
}

// Uses the shorter constructor with fixed values, for tests that need some valid programming but
// not a particular one.
VQCPointer<VQCBuffer> setLatencyParams(unsigned int number) {
  return encode(new VQCCspSetLatencyParamsReq(2, 2, 0, 1), number);
}

VQCPointer<VQCBuffer> setLatencyParams(unsigned int number, unsigned char flags, unsigned int period,
                                       unsigned char searchType, unsigned int base, unsigned int step) {
  return encode(
      new VQCCspSetLatencyParamsReq(2, static_cast<VQELatencyFlags>(flags), period, searchType, base, step), number);
}

VQCPointer<VQCBuffer> setScopeParams(unsigned int number) { return encode(new VQCCspSetScopeParamsReq(1), number); }

// Works on a copy, so one encoded message can be reused for several versions. Everything but that
// byte keeps its original encoding.
VQCPointer<VQCBuffer> withVersion(VQCPointer<VQCBuffer> const& message, unsigned char version) {
  VQCPointer<VQCBuffer> copy(new VQCBuffer(message->getLength(), 0));
  unsigned char* to = *copy;
  unsigned char const* from = *message;
  for (unsigned int i = 0; i < message->getLength(); ++i) to[i] = from[i];
  // Must follow the loop, which would otherwise put the old version back.
  to[gcNapMessageVersionOffset] = version;
  return copy;
}

// The version found in the message selects the handler that decodes it. Fields that do not belong
// to the response's type keep their defaults, so check responseType before reading them.
Response decode(VQCPointer<VQCBuffer> const& bytes) {
  Response r;
  VQCNapInStream stream(bytes);
  unsigned int const version = layer().getVersion(stream);
  VQCPointer<VQCNapMessageHandler> const& handler = layer().getMessageHandler(version);
  VQCPointer<VQCNapResponseMessage> response = handler->decodeResponse(stream);
  // The request type, number and sender are read from the raw bytes at fixed offsets,
  // independently of the decoded response. The sender takes bytes 17 to 20, so the message must be
  // at least 21 bytes long.
  r.requestType = bytes->byte(gcNapRequestTypeOffset);
  r.responseType = layer().getNapUtil()->_GetResponseType_(response, handler);
  r.requestNumber = u32At(*bytes, 12);
  r.sender = VQCIpAddress(u32At(*bytes, 17)).getStringForm();
  if (r.responseType == VQRST_Failure) {
    VQCString text;
    layer().getNapUtil()->_GetFailureElements_(r.failureCode, text, response, handler, layer());
    r.failureText = text.get();
  } else if (r.responseType == VQRST_Handshake) {
    // The helper fills all of these by reference. Only the address and the capability go into the
    // result.
    VQCPointer<VQCVersion> v;
    VQCString host, variant;
    VQCPointer<VQCIpAddress> ip;
    VQEOperatingSystem os = VQOS_Unknown;
    VQCPointer<VQCNapCapability> c;
    layer().getCspUtil()->_GetHandshakeResponseElements_(v, host, ip, os, variant, c, response, layer());
    // Either pointer may still be null here. A missing address leaves the string empty, and
    // hasCapability tells a missing capability from one whose versions read as 0.
    if (ip != 0) r.handshakeAddress = ip->getStringForm();
    if (c != 0) {
      r.hasCapability = true;
      // Captured data and handshake are looked up as response types, GetData and latency as
      // request types, so the getter must match the kind of constant.
      r.captured = c->getResponseTypeVersion(VQRST_CapturedData);
      r.getData = c->getRequestTypeVersion(VQRT_GetData);
      r.latency = c->getRequestTypeVersion(VQRT_SetLatencyParams);
      r.handshake = c->getResponseTypeVersion(VQRST_Handshake);
      r.responseMessage = c->getResponseMessageVersion();
    }
  }
  return r;
}

}  // namespace sensortest
