// VQCSensorAgentProtocolHandler: the sensor's client end of the scope-agent
// protocol. It sends one command to quv-sca (writer mWriterNumber), waits for
// the one response (reader mReaderNumber) and turns a failure response into
// the exception of its code. The scope-agent interface derives from it and
// builds the commands; one exchange runs at a time (the interface's mutex).
//
// Nothing of the sensor waits on the agent without bound, and a stalled or
// out-of-step agent fails the scope exchange alone:
// - a wait lasts at most the reply limit (VQCTimeOutEx), 3 s at a time, and
//   ends when the sensor stops (VQCShutDownEx; not during the ShutDown
//   exchange, which waits at most cShutdownLimitSeconds);
// - the agent answers in order, so the responses of exchanges given up are
//   owed: they are read and dropped before the next exchange's own. While
//   they are overdue the agent is taken as stalled and a new command is
//   refused at once (VQCTimeOutEx) instead of waiting again; owed responses
//   still missing cLostAfterSeconds past their limit are taken as lost (the
//   command never reached the agent whole), and commands go out again;
// - with nothing owed, whatever waits on the response fifo before a command
//   goes out is dropped, and a response that cannot answer the command sent
//   (scope data for another command, or the reverse) is dropped, not taken.
#ifndef VQ_SENSOR_SENSORAGENTPROTOCOLHANDLER_H
#define VQ_SENSOR_SENSORAGENTPROTOCOLHANDLER_H

#include <cstdint>
#include <deque>

#include "Buffer.h"
#include "Pointer.h"

class VQCSystem;

class VQCSensorAgentProtocolHandler {
 public:
  // Seconds of one wait for activity.
  static constexpr unsigned int cWaitSliceSeconds = 3;
  // Default bound of the wait for one response. The agent answers within
  // milliseconds; the bound is how long one thread of the sensor may wait
  // for a stalled agent once.
  static constexpr unsigned int cDefaultReplyLimitSeconds = 10;
  // Responses owed this long past their limit are taken as lost.
  static constexpr unsigned int cLostAfterSeconds = 120;
  // Bound of the ShutDown exchange during the sensor's stop.
  static constexpr unsigned int cShutdownLimitSeconds = 2;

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
  // Earlier responses settled, send, receive; a failure response raises its
  // exception.
  virtual void processCommand(VQCPointer<VQCBuffer> const& acrCommand, VQCPointer<VQCBuffer>& arResponse);
  virtual void sendCommand(VQCPointer<VQCBuffer> const& acrCommand);
  virtual void recvResponse(VQCPointer<VQCBuffer>& arResponse);
  virtual void waitForResponse();
  // Raises the exception of the response's failure code (always throws).
  virtual void handleFailedResponse(VQCPointer<VQCBuffer> const& acrResponse);

  // Sends a command whose response is read by the next exchange (or
  // dropped), so that the caller never waits for the agent. Refused at once
  // (VQCTimeOutEx) while the agent is taken as stalled.
  void sendWithoutWaiting(VQCPointer<VQCBuffer> const& acrCommand);

  void setShutdownExchange() { mShutdownExchange = true; }
  void clearShutdownExchange() { mShutdownExchange = false; }
  // Responses the agent still owes: for commands sent without waiting and
  // for exchanges given up.
  unsigned int getOwedResponses() const { return static_cast<unsigned int>(mOwed.size()); }

 protected:
  VQCSystem* getSystem() const { return mpSystem; }
  // Called when owed responses are taken as lost: the commands they answer
  // may never have reached the agent.
  virtual void responsesLost() {}

 private:
  // Reads and drops the responses owed by earlier exchanges (waiting for
  // them up to their limit when acWait), refuses the command while they are
  // overdue, and drops stray bytes when nothing is owed.
  void __settle(bool acWait);
  // True when a response starts arriving within acWaitMs (0: only a look).
  bool __responseWaiting(long long acWaitMs);
  // One response from the fifo; false when a bad one was dropped.
  bool __readOneResponse(VQCPointer<VQCBuffer>& arResponse);
  // Whether the response can answer the command in progress.
  bool __answersCommand(VQCPointer<VQCBuffer> const& acrResponse) const;
  // Takes the response owed first, read while a later exchange settles or
  // waits: the answer of a command sent without waiting is expected (a
  // refusal is logged as an error), that of an exchange given up is dropped
  // with a warning (with a trace line during the ShutDown exchange).
  void __takeEarlierResponse(VQCPointer<VQCBuffer> const& acrResponse);

  VQCSystem* mpSystem;
  std::uint32_t mReaderNumber;
  std::uint32_t mWriterNumber;
  bool mShutdownExchange;
  unsigned int mReplyLimitSeconds;
  // Responses the agent owes, in the order it answers: one per sent command
  // whose response was not read, true where the command was sent without
  // waiting for it.
  std::deque<bool> mOwed;
  // Wait-clock time by which the owed responses were due.
  long long mDueAtMs;
  // The command in progress asked for scope data (GetScopeData).
  bool mExpectScopeData;
};

#endif
