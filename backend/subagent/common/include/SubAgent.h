// VQCSubAgent: the sub-agent's SNMP side apart from Net-SNMP. It owns the
// object's base OID and the current request type, relays a Collector's SET to
// the sensor (SubAgentSetRequestHandler) and chooses the answer to a GETNEXT
// with the acknowledge-and-resend scheme (SubAgentGetNextRequestHandler).
// VQCSubAgentAgentX joins it to the master agent.
#ifndef VQ_SUBAGENT_SUBAGENT_H
#define VQ_SUBAGENT_SUBAGENT_H

#include "Buffer.h"
#include "Pointer.h"
#include "SubAgentResponseLists.h"
#include "VQString.h"

// An object identifier in the sub-agent's own form.
struct VQSSnmpOid {
  static constexpr unsigned int cMaxLength = 128;
  unsigned long long oid[cMaxLength];
  unsigned long long length;
};

// What the sub-agent needs of the daemon around it (VQCSubAgentSystem): the
// response lists, the two acknowledge counters, the Not-Available answer, the
// message-layer version of a request and the request channel to the sensor.
class VQCSubAgentHost {
 public:
  virtual ~VQCSubAgentHost() {}
  virtual VQCSubAgentResponseLists& getResponseLists() = 0;
  virtual unsigned int getAckNum() = 0;
  virtual void setAckNum(unsigned int acAckNum) = 0;
  virtual unsigned int getPrevAckNum() = 0;
  virtual void setPrevAckNum(unsigned int acPrevAckNum) = 0;
  // The prebuilt Not-Available response (never empty once the daemon runs).
  virtual VQCPointer<VQCBuffer> const& getNotAvailableMessage() = 0;
  // The message-layer version of a request; VQCNapException when the bytes
  // are not a message.
  virtual unsigned int getMessageVersion(VQCPointer<VQCBuffer> const& acrRequest) = 0;
  // Puts one whole request into the request channel of the sensor.
  virtual void writeRequest(VQCPointer<VQCBuffer> const& acrRequest) = 0;
};

// SNMP error statuses the sub-agent answers with (the protocol's numbers).
enum VQESnmpStatus : int { VQSS_NoError = 0, VQSS_NoSuchName = 2, VQSS_BadValue = 3, VQSS_GenErr = 5 };

// Verdicts of the acknowledge check of a GetData GETNEXT.
enum VQESubAgentAck : int { VQSAA_WrongIndex = 0, VQSAA_Resend = 1, VQSAA_NewPacket = 2 };

class VQCSubAgent {
 public:
  // The object's fixed base OID, ten sub-identifiers.
  static constexpr unsigned int cBaseOidLength = 10;
  static unsigned int const gcBaseOid[cBaseOidLength];
  // Fixed index roles.
  static constexpr unsigned long long cRequestIndex = 100;
  static constexpr unsigned long long cFetchStartIndex = 101;
  static constexpr unsigned long long cFirstSequenceIndex = 102;
  // Bounds of a Collector request: one message of the request segment, and
  // at least the 33-byte message header (docs/wire-formats.md).
  static constexpr unsigned int cMaxRequestLength = 2048;
  static constexpr unsigned int cMinRequestLength = 33;

  VQCSubAgent(VQCString const& acrName, VQCSubAgentHost* apSystem);
  virtual ~VQCSubAgent();
  VQCSubAgent(VQCSubAgent const&) = delete;
  VQCSubAgent& operator=(VQCSubAgent const&) = delete;

  virtual void close() {}
  virtual void init() {}
  virtual void snmpListen() {}
  // SNMP SET on oid with the octet string data: VQSS_NoError accepted (the
  // request is in the sensor's request channel, or was dropped as no
  // message), else the SNMP error status: VQSS_NoSuchName, VQSS_BadValue, or
  // VQSS_GenErr when the request could not be handed to the sensor.
  virtual int handleSet(VQSSnmpOid& arOid, VQCPointer<VQCBuffer>& arData);
  // SNMP GETNEXT on oid: 0 with response, length and nextOid set (length 0:
  // an empty octet string, response possibly empty), else the error status.
  virtual int handleGetNext(VQSSnmpOid& arOid, VQCPointer<VQCBuffer>& arResponse, unsigned int& arLength,
                            VQSSnmpOid& arNextOid);

  // Relays a request to the sensor; VQCNotFoundEx for a type that is not
  // relayed, VQCWriteFailedEx when the request did not reach the request
  // channel (nothing of it was written).
  void SubAgentSetRequestHandler(VQCSubAgentHost* apSystem, VQCPointer<VQCBuffer> aRequest);
  // Chooses the answer for the current request type and advances the index;
  // VQCNotFoundEx when the index or request type has no answer.
  void SubAgentGetNextRequestHandler(VQCSubAgentHost* apSystem, VQSSnmpOid& arIndex,
                                     VQCPointer<VQCBuffer>& arResponse, unsigned int& arLength);

  // True when oid is the base OID followed by exactly one sub-identifier,
  // which is then placed in index (length 1).
  bool CheckOid(VQSSnmpOid const& acrOid, VQSSnmpOid& arIndex) const;

  static int sCheckAck(VQCSubAgentHost* apSystem, VQSSnmpOid const& acrIndex);
  static void sIncrementIndex(VQSSnmpOid& arOid);
  static void sAppendIndexToOid(VQSSnmpOid const& acrIndex, VQSSnmpOid const& acrBase, VQSSnmpOid& arResult);

  unsigned char getRequestType() const { return mRequestType; }
  VQCString const& getName() const { return mName; }
  VQSSnmpOid const& getBaseOid() const { return mBaseOid; }
  VQCSubAgentHost* getSystem() const { return mSystem; }

 protected:
  unsigned char mRequestType;
  VQCString mName;
  VQCSubAgentHost* mSystem;
  VQSSnmpOid mBaseOid;
};

// The process-wide sub-agent through which the Net-SNMP handler finds its object.
void setSubAgentObject(VQCSubAgent* apSubAgent);
void getSubAgentObject(VQCSubAgent*& arpSubAgent);

#endif
