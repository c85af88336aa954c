/*
 * Checks that a version built from four unsigned numbers yields dotted decimal text stored inside
 * the object itself.
 */
#include <gtest/gtest.h>

#include "Version.h"

namespace {

TEST(Version, TextNamesTheFourNumbers) {
  // The last row is the longest 32-bit case: four times ten digits plus three dots, 43 characters.
  struct {
    unsigned a, b, c, d;
    char const* text;
  } const cases[] = {
      {2, 3, 0, 5, "2.3.0.5"},
      {0, 0, 0, 0, "0.0.0.0"},
      {10, 20, 300, 4000, "10.20.300.4000"},
      {4294967295u, 4294967295u, 4294967295u, 4294967295u, "4294967295.4294967295.4294967295.4294967295"},
  };
  for (auto const& c : cases) {
    VQCVersion v(c.a, c.b, c.c, c.d);
    EXPECT_TRUE(v.getVersion() == c.text) << v.getVersion().get();
  }
}

// getVersion hands out a reference to the text inside the object.
TEST(Version, GetVersionIsAReferenceIntoTheObject) {
  VQCVersion v(2, 3, 0, 5);
  VQCString const& first = v.getVersion();
  EXPECT_EQ(&first, &v.getVersion());
  char const* begin = reinterpret_cast<char const*>(&v);
  char const* at = reinterpret_cast<char const*>(&first);
  EXPECT_GE(at, begin);
  // The upper bound is strict because begin + sizeof(v) is already one past the object.
  EXPECT_LT(at, begin + sizeof(v));
}

}  // namespace
