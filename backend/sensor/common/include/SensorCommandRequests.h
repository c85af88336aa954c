// The message-layer side of the sensor's control commands: each builds the
// request a Collector would send, with the sensor's own address as sender and
// recipient and request number 0, and turns the first response a feature
// module gives for it into the operator's reply. SetCollectionPeriod instead
// puts its request on the task queue for the worker.
#ifndef VQ_SENSOR_COMMANDREQUESTS_H
#define VQ_SENSOR_COMMANDREQUESTS_H

#include <string>

#include "Buffer.h"
#include "CspManager.h"
#include "IpAddress.h"
#include "NapRequestMessage.h"
#include "Pointer.h"

class VQCSystem;

// The request message around a typed element (made by one of the manager's
// request helpers): the element encoded on a 1024-byte stream, then the
// version-1 message handler's request of the given type.
VQCPointer<VQCNapRequestMessage> sBuildCommandRequest(VQCCspManager const& acrManager,
                                                      VQCPointer<VQCNapRequestType> const& acrElement,
                                                      unsigned char acRequestType,
                                                      VQCPointer<VQCIpAddress> const& acrOwnAddress);

// The reply for a module's first response: "Command successful\n" for a
// success, the failure's text for a failure, "Got Captured Data\n" for
// captured data and "Error processing message!" for anything else.
std::string sReplyOfResponse(VQCNapManager const& acrManager, VQCPointer<VQCBuffer> const& acrResponse);

// SetCollectionPeriod's request for the period, encoded as the Collector's
// would be, put on the task queue (0) with a signal to the worker (3). The
// reply says the period was set, or "Command failed" when queueing or
// signalling failed.
void sQueueCollectionPeriodRequest(VQCSystem* apSystem, VQCCspManager const& acrManager, unsigned int acPeriod,
                                   std::string& arReply);

// The numbers of the sensor's task queue and of the worker's conditional.
constexpr unsigned int gcTaskQueue = 0;
constexpr unsigned int gcTaskAvailability = 3;

#endif
