// VQCSensorAgentProtocolHandler: the sensor's client end of the scope-agent
// protocol. It sends one command to quv-sca (writer mWriterNumber), waits for
// the one response (reader mReaderNumber) and turns a failure response into
// the exception of its code. The scope-agent interface derives from it and
// builds the commands; one exchange runs at a time (the interface's mutex).
//
// Every wait is bounded: 3 s at a time, given up when the sensor is stopping
// (VQCShutDownEx; not during the ShutDown exchange itself) or when the reply
// limit passes (VQCTimeOutEx). The agent answers commands strictly in order,
// so a response that comes after its exchange was given up is still owed: the
// handler counts such responses and drops them before it takes the next
// exchange's own response.
#ifndef VQ_SENSOR_SENSORAGENTPROTOCOLHANDLER_H
#define VQ_SENSOR_SENSORAGENTPROTOCOLHANDLER_H

#include <cstdint>

#include "Buffer.h"
#include "Pointer.h"

class VQCSystem;

class VQCSensorAgentProtocolHandler {
 public:
  // Seconds of one wait for activity.
  static constexpr unsigned int cWaitSliceSeconds = 3;
  // Default bound of the wait for one response.
  static constexpr unsigned int cDefaultReplyLimitSeconds = 60;

  // The sensor's system object (its protocol helper, readers, writers and
  // exit state), the reader and writer numbers (2 and 2 in the sensor).
  VQCSensorAgentProtocolHandler(VQCSystem* apSystem, std::uint32_t aReaderNumber, std::uint32_t aWriterNumber,
                                unsigned int acReplyLimitSeconds = cDefaultReplyLimitSeconds);
  virtual ~VQCSensorAgentProtocolHandler() {}

  VQCSensorAgentProtocolHandler(VQCSensorAgentProtocolHandler const&) = delete;
  VQCSensorAgentProtocolHandler& operator=(VQCSensorAgentProtocolHandler const&) = delete;

  // A command of the code alone (Stop, ShutDown), response dropped.
  virtual void processNoDataResponseCommand(std::uint8_t aCode);
  // A built command (StartScope, SetCollectionPeriod, RegisterTargets).
  virtual void processNoDataResponseCommand(VQCPointer<VQCBuffer> const& acrCommand);
  // As above, the response handed back (GetScopeData).
  virtual void processDataResponseCommand(std::uint8_t aCode, VQCPointer<VQCBuffer>& arResponse);
  virtual void processDataResponseCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  // Send, receive; a failure response raises its exception.
  virtual void processCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void sendCommand(VQCPointer<VQCBuffer> const& acrCommand);
  virtual void recvResponse(VQCPointer<VQCBuffer>& arResponse);
  virtual void waitForResponse();
  // Raises the exception of the response's failure code (always throws).
  virtual void handleFailedResponse(VQCPointer<VQCBuffer> const& acrResponse);

  void setShutdownExchange() { mShutdownExchange = true; }
  void clearShutdownExchange() { mShutdownExchange = false; }
  // Responses the agent still owes for exchanges given up.
  unsigned int getOwedResponses() const { return mOwedResponses; }

 private:
  void __readOneResponse(VQCPointer<VQCBuffer>& arResponse);

  VQCSystem* mpSystem;
  std::uint32_t mReaderNumber;
  std::uint32_t mWriterNumber;
  bool mShutdownExchange;
  unsigned int mReplyLimitSeconds;
  // Responses the agent owes: sent commands whose response was not read.
  unsigned int mOwedResponses;
};

#endif
