// The message-layer side of the sensor's control commands: the replies read
// from the feature modules' responses (the golden responses of the message
// layer) and SetCollectionPeriod's request on the task queue, decoded as the
// worker decodes a Collector's request.
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "CspSetCollectionPeriodReq.h"
#include "Exceptions.h"
#include "NapTestSupport.h"
#include "SensorCommandRequests.h"
#include "SystemTestSupport.h"

namespace {

// Checks both directions of the sensor's control commands against a test message layer. sFixture
// loads a stored response into a buffer of exactly its size, and the first test turns six of them
// into the operator's text through sReplyOfResponse. The second test goes the other way: it queues
// a collection-period request, checks that the worker is signalled, then takes the request off the
// queue and decodes it.
VQCPointer<VQCBuffer> sFixture(std::string const& acrName) {
  std::ifstream lFile(std::string(QUV_NAP_FIXTURES) + "/" + acrName + ".bin", std::ios::binary);
  std::string lBytes((std::istreambuf_iterator<char>(lFile)), std::istreambuf_iterator<char>());
  EXPECT_FALSE(lBytes.empty()) << acrName;
  VQCPointer<VQCBuffer> lBuffer(new VQCBuffer(unsigned(lBytes.size()), 0), VQPST_Individual, VQPAT_New);
  lBuffer->copy(lBytes.data(), unsigned(lBytes.size()));
  return lBuffer;
}

TEST(SensorControlReplies, TheFirstResponseGivesTheOperatorsReply) {
  naptest::SensorLayer lLayer;
  std::pair<char const*, char const*> const lCases[] = {
      {"resp_success", "Command successful\n"},
      {"resp_failure", "Failure : for 'GetData' Number # 7, Details: Unsupported Request"},
      {"resp_capturedata", "Got Captured Data\n"},
      {"resp_outofsequence", "Error processing message!"},
      {"resp_endofdata", "Error processing message!"},
      {"resp_notavailable", "Error processing message!"},
  };
  for (auto const& lcrCase : lCases)
    EXPECT_EQ(lcrCase.second, sReplyOfResponse(*lLayer.mManager, sFixture(lcrCase.first))) << lcrCase.first;
}

TEST(SensorControlReplies, SetCollectionPeriodQueuesTheCollectorsRequestAndWakesTheWorker) {
  naptest::SensorLayer lLayer;
  quvtest::TestSystem lSystem;
  // The request needs the conditionals, the task queue and the sensor's own address in place
  // first: it signals one, fills the next, and the address comes back below as both sender and
  // recipient.
  lSystem.addConditionals(4);
  VQCPointer<VQCSynchQueue> lQueue(new VQCSynchQueue, VQPST_Individual, VQPAT_New);
  lSystem.mSynchQueues.add(lQueue);
  VQCPointer<VQCIpAddress> lOwn(new VQCIpAddress("10.1.2.3"), VQPST_Individual, VQPAT_New);
  lSystem.setAddress(lOwn);

  std::string lReply;
  sQueueCollectionPeriodRequest(&lSystem, *lLayer.mManager, 60, lReply);
  EXPECT_EQ("Collection period was set to: 60 seconds\n", lReply);
  // No throw means that the conditional was signalled by the request; the worker would otherwise
  // sleep on with a task in its queue.
  EXPECT_NO_THROW(lSystem.timedWait(gcTaskAvailability, 1));

  VQCPointer<VQCBuffer> lQueued(lSystem.dequeue(gcTaskQueue));
  // Empty after a single dequeue: the command put exactly one request there.
  EXPECT_TRUE(lSystem.isQueueEmpty(gcTaskQueue));
  naptest::RequestElements lElements = lLayer.elements(lLayer.decodeRequest(lQueued));
  EXPECT_EQ(VQRT_SetCollectionPeriod, lElements.mType);
  EXPECT_EQ(0u, lElements.mNumber);
  EXPECT_STREQ("10.1.2.3", lElements.mSender->getStringForm());
  EXPECT_STREQ("10.1.2.3", lElements.mRecipient->getStringForm());
  VQCPointer<VQCCspSetCollectionPeriodReq> lPeriod(lElements.mElement);
  EXPECT_EQ(60u, lPeriod->getPeriod());
}

}  // namespace
