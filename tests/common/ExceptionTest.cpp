/*
 * Pins down the exception classes: which code goes with which class, which classes carry the halt
 * marker, and how the message text is stored. A table pairs each class with a function that throws
 * it, and one test runs every row both directly and through a sample handler. The remaining tests
 * cover catching through base classes, telling apart classes with equal codes, and keeping the
 * text through copies and cuts.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "Exceptions.h"

namespace {

// Raises an exception of the given class with its one code.
template <class E>
void raise(char const* message, unsigned int code) {
  throw E(message, code);
}

struct Row {
  char const* name;
  // A plain function pointer lets different exception classes share one table, since each instance
  // of raise has the same signature.
  void (*thrower)(char const*, unsigned int);
  unsigned int code;
  bool halt;
};

// The class name is also turned into a string, which names the failing row in the test output.
#define ROW(cls, code, halt) Row{#cls, &raise<cls>, code, halt}

// Four classes share code 19, so the code alone does not identify a class; handlers must go by
// type.
Row const kTable[] = {
    ROW(VQCNoMemoryEx, 2, true),          ROW(VQCVarCreateEx, 4, false),
    ROW(VQCInvalidEx, 6, false),          ROW(VQCNotFoundEx, 8, false),
    ROW(VQCNotAllowedEx, 9, false),       ROW(VQCExistsEx, 10, false),
    ROW(VQCRepeatEx, 11, false),          ROW(VQCNotSupportedEx, 12, false),
    ROW(VQCNotImplementedEx, 13, false),  ROW(VQCExpiredEx, 15, false),
    ROW(VQCExitConditionEx, 19, true),    ROW(VQCShutDownEx, 19, true),
    ROW(VQCConnectFailedEx, 325, false),  ROW(VQCOpenFailedEx, 326, false),
    ROW(VQCMutexLockFailedEx, 335, true), ROW(VQCMutexUnlockFailedEx, 336, true),
    ROW(VQCRefreshFailedEx, 490, false),  ROW(VQCHeartbeatFailedEx, 492, false),
    ROW(VQCHbaapiEx, 802, false),         ROW(VQCParentExitEx, 19, true),
    ROW(VQCQuitThreadEx, 19, true),
};

// A handler shaped like the feature modules': halt classes pass on, every other
// failure is answered with its code.
unsigned int answer(Row const& row, bool& passedOn) {
  // The halt handler must come before the general one, because halt classes are VQCExceptions too
  // and the first match wins. Its rethrow leaves the inner try entirely, so the sibling handler is
  // skipped and the outer one sets passedOn.
  passedOn = false;
  try {
    try {
      row.thrower("failure text", row.code);
    } catch (VQCHaltEx&) {
      throw;
    } catch (VQCException& e) {
      return e.getCode();
    }
  } catch (VQCHaltEx& e) {
    passedOn = true;
    return e.getCode();
  }
  // Reached only if the thrower returned normally; no row uses 0, so the comparison with the row's
  // code would fail.
  return 0;
}

TEST(Exceptions, ClassToCodeTableThroughRootAndHaltMarker) {
  for (Row const& row : kTable) {
    SCOPED_TRACE(row.name);
    try {
      row.thrower("failure text", row.code);
      FAIL() << "nothing thrown";
    } catch (VQCException& e) {
      EXPECT_EQ(row.code, e.getCode());
      EXPECT_STREQ("failure text", e.what());
      EXPECT_EQ(e.what(), e.getMessage());
      // The pointer form of dynamic_cast yields null for a class without the marker instead of
      // throwing.
      EXPECT_EQ(row.halt, dynamic_cast<VQCHaltEx*>(&e) != nullptr);
    }
    bool passedOn = false;
    EXPECT_EQ(row.code, answer(row, passedOn));
    EXPECT_EQ(row.halt, passedOn);
  }
}

TEST(Exceptions, NoMemoryIsCaughtAlikeThroughEveryBase) {
  auto check = [](VQCException const& e) {
    EXPECT_STREQ("Out of Memory", e.what());
    EXPECT_EQ(2u, e.getCode());
  };
  try { throw VQCNoMemoryEx("Out of Memory", 2); } catch (VQCNoMemoryEx& e) { check(e); }
  try { throw VQCNoMemoryEx("Out of Memory", 2); } catch (VQCHaltEx& e) { check(e); }
  try { throw VQCNoMemoryEx("Out of Memory", 2); } catch (VQCGenericException& e) { check(e); }
  try { throw VQCNoMemoryEx("Out of Memory", 2); } catch (VQCException& e) { check(e); }
}

TEST(Exceptions, ExitConditionAndShutDownShareCodeButNotClass) {
  try {
    throw VQCShutDownEx("Aborting as system shutdown is initiated", 19);
  } catch (VQCExitConditionEx&) {
    FAIL() << "shut-down caught as exit condition";
  } catch (VQCShutDownEx& e) {
    EXPECT_EQ(19u, e.getCode());
  }
}

TEST(Exceptions, MessageIsCopiedEmptyAllowedAndLongTextCutSafely) {
  try {
    std::string temp = "composed " + std::to_string(42);
    VQCNotFoundEx e(temp.c_str(), 8);
    // Overwrites the source text after construction; an exception that kept only the pointer would
    // no longer read "composed 42".
    temp.assign(300, 'x');
    throw e;
  } catch (VQCException& e) {
    EXPECT_STREQ("composed 42", e.what());
  }

  VQCHeartbeatFailedEx hb("", 492);
  EXPECT_STREQ("", hb.what());
  EXPECT_EQ(492u, hb.getCode());

  std::string exact(255, 'a');
  // 255 characters is the longest text kept whole; the 400 below are cut to that length.
  EXPECT_EQ(exact, VQCInvalidEx(exact.c_str(), 6).what());
  std::string longer(400, 'b');
  EXPECT_EQ(std::string(255, 'b'), VQCInvalidEx(longer.c_str(), 6).what());
  // A multi-byte character that would straddle the limit is dropped whole.
  std::string utf8(254, 'c');
  // The two-byte character would take bytes 255 and 256, so keeping 255 bytes would leave half of
  // it; the result ends at 254.
  utf8 += "\xc3\xa9tail";
  EXPECT_EQ(std::string(254, 'c'), VQCInvalidEx(utf8.c_str(), 6).what());
}

TEST(Exceptions, CopyRaisedFromHandlerKeepsMessageAndCode) {
  try {
    try {
      throw VQCHbaapiEx("duplicated adapter handle", 802);
    } catch (VQCHbaapiEx& e) {
      // This throws a new object copied from the caught one, unlike a bare throw, so the text must
      // outlive the original.
      throw VQCHbaapiEx(e);
    }
  } catch (VQCLibsException& e) {
    EXPECT_STREQ("duplicated adapter handle", e.what());
    EXPECT_EQ(802u, e.getCode());
  }
}

}  // namespace
