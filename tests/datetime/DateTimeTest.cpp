// VQCDateTime: the current time, accepted texts, alignment on and next to
// period boundaries, text form and the element images.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "../codec/CodecTestUtil.h"
#include "DateTime.h"
#include "EncodableStream.h"
#include "Exceptions.h"
#include "Pointer.h"

using codectest::buffer;
using codectest::bytes;
using codectest::hex;

namespace {

TEST(DateTime, DotIsNowAndWholeSecondsPass) {
  // time() reads a coarse clock that may lag the real-time clock by a tick, so
  // the bounds come from the same clock the date-time reads.
  struct timespec lBefore, lAfter;
  clock_gettime(CLOCK_REALTIME, &lBefore);
  VQCDateTime lFirst(".");
  clock_gettime(CLOCK_REALTIME, &lAfter);
  EXPECT_GE(lFirst.getTime(), static_cast<unsigned long>(lBefore.tv_sec));
  EXPECT_LE(lFirst.getTime(), static_cast<unsigned long>(lAfter.tv_sec));
  EXPECT_LT(lFirst.getShortField(), 1000);

  // Wait for the clock to pass the next whole second, then take the time again.
  while (VQCDateTime(".").getTime() == lFirst.getTime()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  VQCDateTime lSecond;
  EXPECT_GE(lSecond.getTime() - lFirst.getTime(), 1ul);
  EXPECT_LE(lSecond.getTime() - lFirst.getTime(), 2ul);
}

TEST(DateTime, AcceptsSecondsWithAnOptionalFractionAndNothingElse) {
  struct {
    char const* text;
    unsigned long seconds;
    unsigned short ms;
  } good[] = {{"0", 0, 0}, {"1700000000", 1700000000ul, 0}, {"12.5", 12, 500}, {"12.05", 12, 50}, {"12.345", 12, 345},
              {"18446744073709551615", ULONG_MAX, 0}};
  for (auto const& row : good) {
    SCOPED_TRACE(row.text);
    VQCDateTime lTime(row.text);
    EXPECT_EQ(row.seconds, lTime.getTime());
    EXPECT_EQ(row.ms, lTime.getShortField());
  }
  char const* bad[] = {"", "abc", "-1", "+1", " 1", "1.", ".5", "1.2345", "1.2.3", "1e3", "18446744073709551616", ".."};
  for (char const* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(VQCDateTime lTime(text), VQCInvalidEx);
  }
  EXPECT_THROW(VQCDateTime lTime(nullptr), VQCInvalidEx);
}

TEST(DateTime, AlignmentOnAndNextToBoundariesIsNeverZero) {
  struct {
    char const* time;
    unsigned int period;
    unsigned int expected;
  } rows[] = {
      {"120", 60, 60},        // exactly on a boundary: a full period
      {"119", 60, 1},         // one second before
      {"121", 60, 59},        // one second after
      {"119.999", 60, 1},     // only whole seconds count
      {"0", 60, 60},          // the epoch itself is a boundary
      {"0", 1, 1},            {"1700000000", 1, 1},
      {"1700000000", 3600, 3600 - 1700000000u % 3600},
      {"4294967295", 4294967295u, 4294967295u},  // on the boundary of the largest period
      {"4294967294", 4294967295u, 1},
      {"18446744073709551615", 10, 5},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(std::string(row.time) + " / " + std::to_string(row.period));
    EXPECT_EQ(row.expected, VQCDateTime(row.time).getSecondstoAlignedTime(row.period));
  }
  EXPECT_THROW(VQCDateTime("5").getSecondstoAlignedTime(0), VQCInvalidEx);
}

TEST(DateTime, StringFormIsTheLocalTimeWithMilliseconds) {
  char const* lSaved = getenv("TZ");
  std::string lSavedTz = lSaved ? lSaved : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_STREQ("1970-01-02 00:00:00.007", VQCDateTime("86400.007").getString().get());
  EXPECT_STREQ("2023-11-14 22:13:20.500", VQCDateTime("1700000000.5").getString().get());
  EXPECT_STREQ("18446744073709551615.000", VQCDateTime("18446744073709551615").getString().get());
  if (lSaved) setenv("TZ", lSavedTz.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(DateTime, EncodesAsU64SecondsAndU16MillisecondsAndDecodesOverNow) {
  VQCEncodableOutStream lOut(1024);
  VQCDateTime("1700000000.5").encode(lOut);
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
  EXPECT_EQ(hex("08 000000006553f100 04 01f4"), hex(*lBuffer));

  VQCEncodableInStream lIn(lBuffer);
  VQCDateTime lTime(".");
  lTime.decode(lIn);
  EXPECT_EQ(1700000000ul, lTime.getTime());
  EXPECT_EQ(500, lTime.getShortField());
  EXPECT_TRUE(lIn.atEnd());
}

TEST(DateTime, MalformedImagesLeaveTheTimeAsItWas) {
  char const* bad[] = {
      "08 000000006553f100 04 03e8",  // 1000 ms
      "08 000000006553f100",          // milliseconds missing
      "06 6553f100 04 0001",          // seconds as u32
      "08 0000000065",                // cut short
  };
  for (char const* image : bad) {
    SCOPED_TRACE(image);
    VQCDateTime lTime("42.001");
    VQCEncodableInStream lIn(buffer(bytes(image)));
    EXPECT_THROW(lTime.decode(lIn), VQCInvalidEx);
    EXPECT_EQ(42ul, lTime.getTime());
    EXPECT_EQ(1, lTime.getShortField());
  }
}

TEST(DateTime, ArraysHeldByThePointerAreReleased) {
  VQCPointer<VQCDateTime> lTimes(new VQCDateTime[3], VQPST_Array, VQPAT_New);
  EXPECT_GT((*lTimes).getTime(), 0ul);
}

}  // namespace
