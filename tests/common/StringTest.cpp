/*
 * Exercises the text class through its public interface: building, copying, appending, searching,
 * cutting out parts and comparing. Two rules run through the cases: copies may point at one text
 * until one of them changes, and searches report failure as npos, which callers then use in
 * unsigned arithmetic. Bad input is told from broken contracts: a start beyond the text throws,
 * while a null C string ends the process.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VQString.h"
#include "VQMap.h"

namespace {

TEST(String, EmptyText) {
  VQCString s("");
  EXPECT_EQ(0u, s.size());
  EXPECT_TRUE(s.isEmpty());
  EXPECT_STREQ("", s.get());
  EXPECT_EQ(VQCString::npos, s.find_first_of('a', 0));
  EXPECT_EQ(VQCString::npos, s.find_first_not_of(" ", 0));
  EXPECT_EQ(VQCString::npos, s.find_last_not_of(" "));
  VQCString r("x");
  s.substr(r, 0, VQCString::npos);
  EXPECT_STREQ("", r.get());
}

TEST(String, CopiesNeverShareText) {
  VQCString a("abc");
  VQCString b(a);
  VQCString c("zzz");
  c = a;
  b += "1";
  c += VQCString("2");
  // All three strings get a different suffix, so a write that reached a shared text would show up
  // in one of the others.
  a += "3";
  EXPECT_STREQ("abc3", a.get());
  EXPECT_STREQ("abc1", b.get());
  EXPECT_STREQ("abc2", c.get());
  char const* before = a.get();
  a = a;  // self-assignment changes nothing and allocates nothing
  EXPECT_EQ(before, a.get());
}

TEST(String, AppendToItself) {
  VQCString a("ab");
  a += a;
  EXPECT_STREQ("abab", a.get());
  // The argument points into the text being extended, so the append must still be able to read the
  // old bytes while it builds the result: "abab" becomes "abababab".
  a += a.get();
  EXPECT_STREQ("abababab", a.get());
  VQCString b("dir");
  VQCString path = b + "/quv-sn.pid";
  EXPECT_STREQ("dir", b.get());
  EXPECT_STREQ("dir/quv-sn.pid", path.get());
}

TEST(String, SubstrIntoItselfAndTrimming) {
  struct Case {
    char const* text;
    char const* trimmed;
  } cases[] = {{"  get data  ", "get data"}, {"x", "x"}, {"   ", ""}, {"", ""}, {"\tSLL 255\n", "SLL 255"}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    VQCString line(c.text);
    unsigned int first = line.find_first_not_of(" \t\n", 0);
    unsigned int last = line.find_last_not_of(" \t\n");
    // For "  get data  " first is 2 and last is 9, giving a length of 9 + 1 - 2 = 8. A blank text
    // has no first position, so 0 stands in and the length becomes 0.
    if (first == VQCString::npos) first = 0;
    // For an all-blank text last is npos and npos + 1 wraps to 0.
    line.substr(line, first, last + 1 - first);
    EXPECT_STREQ(c.trimmed, line.get());
  }
  VQCString s("hello");
  VQCString r("");
  // A start equal to the length is still valid and gives an empty result; the count of 3 is cut to
  // what is left.
  s.substr(r, 5, 3);
  EXPECT_STREQ("", r.get());
  s.substr(r, 1, VQCString::npos);
  EXPECT_STREQ("ello", r.get());
  s.substr(r, 1, 2);
  EXPECT_STREQ("el", r.get());
}

TEST(String, SearchesAndPositions) {
  VQCString s("Linux 2.6 Linux");
  EXPECT_EQ(0u, s.find("Linux", 0));
  // Starting at 1 skips the match at 0, so the second "Linux" is found; the result counts from the
  // start of the text, not from the search position.
  EXPECT_EQ(10u, s.find("Linux", 1));
  EXPECT_EQ(VQCString::npos, s.find("SunOS", 0));
  EXPECT_EQ(VQCString::npos, s.find("L", 100));
  EXPECT_EQ(5u, s.find_first_of(' ', 0));
  EXPECT_EQ(VQCString::npos, s.find_first_of('#', 0));
  EXPECT_EQ(14u, s.find_last_not_of(" "));
  EXPECT_EQ(0xFFFFFFFFu, VQCString::npos);
}

TEST(String, ComparisonsExactAndOrdered) {
  EXPECT_TRUE(VQCString("abc") == "abc");
  EXPECT_FALSE(VQCString("abc") == "ABC");
  EXPECT_TRUE(VQCString("abc") != VQCString("abd"));
  EXPECT_FALSE(VQCString("abc") != VQCString("abc"));
  EXPECT_TRUE(VQCString("ab") < VQCString("abc"));
  EXPECT_FALSE(VQCString("abc") < VQCString("ab"));
  // Where char is signed, "\x80" would be negative and sort before "z"; as unsigned bytes 0x7a
  // comes before 0x80.
  EXPECT_TRUE(VQCString("z") < VQCString("\x80"));  // bytes compare unsigned
  VQCMap<VQCString, int> m;
  m.insert(VQCString("b"), 2);
  m.insert(VQCString("a"), 1);
  EXPECT_EQ(2, m.get(VQCString("b")));
  // The key inserted last comes first, since the map runs in key order.
  EXPECT_STREQ("a", m.begin()->first.get());
}

// Copies share one text; a change goes to a private copy, so no other copy
// ever sees it, also when a text is appended to a copy of itself.
TEST(String, CopiesShareTextUntilOneChanges) {
  VQCString a("abc");
  VQCString b(a);
  VQCString c("x");
  c = a;
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a.get(), c.get());
  b += "d";
  // Here c is both source and target while its text is still shared with a, so it must double its
  // own copy and leave "abc" in place.
  c += c;
  EXPECT_STREQ("abc", a.get());
  EXPECT_STREQ("abcd", b.get());
  EXPECT_STREQ("abcabc", c.get());
  a += VQCString("!");
  EXPECT_STREQ("abc!", a.get());
  EXPECT_STREQ("abcd", b.get());
}

// A position beyond the text is bad input, not a broken contract: the caller
// gets VQCInvalidEx and the result is left as it was.
TEST(String, SubstrBeyondTheTextIsInvalid) {
  VQCString s("ab");
  VQCString r("kept");
  // With two characters, 3 is the first invalid start; 2, tried below, is the end of the text.
  EXPECT_THROW(s.substr(r, 3, 1), VQCInvalidEx);
  EXPECT_STREQ("kept", r.get());
  s.substr(r, 2, 1);
  EXPECT_STREQ("", r.get());
}

TEST(StringDeathTest, ContractViolations) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Row {
    std::function<void()> op;
    char const* expression;
  } rows[] = {
      {[] { VQCString s("ab"); (void)(s == static_cast<char const*>(nullptr)); }, "0 != acpString"},
      {[] { VQCString s("ab"); s += static_cast<char const*>(nullptr); }, "acpString != 0"},
  };
  for (auto const& row : rows) {
    // The operation runs in a child process, which must exit with status 1 and print the failed
    // expression; the expression is matched as a regular expression.
    EXPECT_EXIT(row.op(), ::testing::ExitedWithCode(1),
                std::string("-H- .*VQString.*Assertion \\[ ") + row.expression + " \\] failed");
  }
}

}  // namespace
