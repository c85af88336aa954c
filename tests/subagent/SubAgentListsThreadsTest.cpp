// The response thread files GetData units while the SNMP thread drops a
// trailing end-of-data message for a new GetData request: the take-off and
// put-back of the last message must not let a filing fall in between, or the
// Collector would get units out of order.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SubAgentResponseLists.h"
#include "SubAgentTestHost.h"

namespace {

TEST(SubAgentListsThreads, DropOfEndOfDataKeepsUnitsInOrder) {
  VQCSubAgentResponseLists lists;
  constexpr int cUnits = 4000;
  std::atomic<bool> done{false};
  std::thread filer([&] {
    for (int i = 0; i < cUnits; ++i) lists.file(quvtest::message(4, 23, std::to_string(i)), 4);
    done = true;
  });
  unsigned int drops = 0;
  while (!done) {
    if (lists.dropTrailingEndOfData()) ++drops;
    lists.clearForRequest(1);
  }
  filer.join();
  EXPECT_EQ(0u, drops);
  ASSERT_EQ(static_cast<unsigned int>(cUnits), lists.size(VQSAL_GetDataResponse));
  for (int i = 0; i < cUnits; ++i) ASSERT_EQ(std::to_string(i), quvtest::tagOf(lists.delist(VQSAL_GetDataResponse)));
}

TEST(SubAgentListsThreads, NewestOnlyListsHoldOneMessageUnderConcurrentClear) {
  VQCSubAgentResponseLists lists;
  std::atomic<bool> done{false};
  std::thread filer([&] {
    for (int i = 0; i < 4000; ++i) lists.file(quvtest::message(1, 17, std::to_string(i)), 1);
    done = true;
  });
  while (!done) {
    EXPECT_LE(lists.size(VQSAL_HandShakeResponse), 1u);
    lists.clearForRequest(1);
  }
  filer.join();
  EXPECT_LE(lists.size(VQSAL_HandShakeResponse), 1u);
}

}  // namespace
