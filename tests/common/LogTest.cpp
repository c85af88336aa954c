#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Log.h"
#include "TestSupport.h"

namespace {

TEST(Log, LevelsFilteredByCodeAndTaggedOneLinePerCall) {
  quvtest::LogCapture log(VQLL_Error | VQLL_Info);
  VQ_LOG(VQLL_Error, "-E-", "method", "file", "error %d\n", 1);
  VQ_LOG(VQLL_Warning, "-W-", "method", "file", "filtered");
  VQ_LOG(VQLL_Info, "-I-", "m2", "f2", "info %s", "text");
  auto lines = log.lines();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos, lines[0].find("-E- method file:"));
  EXPECT_NE(std::string::npos, lines[0].find("error 1"));
  EXPECT_NE(std::string::npos, lines[1].find("-I- m2 f2:"));
  EXPECT_EQ(VQLL_Error | VQLL_Info, LogGetCode());
}

TEST(Log, LinesFromManyThreadsStayWhole) {
  quvtest::LogCapture log;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) VQ_LOG(VQLL_Notice, "-N-", "worker", "file", "thread %d line %d end", t, i);
    });
  for (auto& th : threads) th.join();
  auto lines = log.lines();
  ASSERT_EQ(800u, lines.size());
  for (auto const& l : lines) EXPECT_EQ(l.size() - 3, l.rfind("end"));
}

TEST(LogDeathTest, AssertionLogsFlushesAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(VQAssertionFailed(12, "method", "file", "a == b"), ::testing::ExitedWithCode(1),
              "-H- method file:12 Assertion \\[ a == b \\] failed");
}

}  // namespace
