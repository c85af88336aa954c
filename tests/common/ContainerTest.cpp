/*
 * Checks the map, list and vector wrappers through their public calls, looking at three things:
 * the contents left behind, the exception text and code raised on a bad request, and the lines
 * written to the log. A LogCapture is created before the calls whose logging matters, so its
 * counts cover just that test. Shared pointers serve as elements where copying matters, because
 * their use count shows how many entries hold a share. Failures that end the process run in death
 * tests instead of try blocks.
 */
#include <gtest/gtest.h>

#include <string>

#include "Pointer.h"
#include "TestSupport.h"
#include "VQList.h"
#include "VQMap.h"
#include "VQString.h"
#include "VQVector.h"

namespace {

TEST(Map, InsertDuplicateLogsAndKeepsValue) {
  quvtest::LogCapture log;
  VQCMap<VQCString, int> m;
  m.insert(VQCString("k"), 1);
  try {
    m.insert(VQCString("k"), 2);
    // FAIL returns from the test at once, so reaching it means the second insert was accepted
    // without an exception.
    FAIL();
  } catch (VQCExistsEx& e) {
    EXPECT_STREQ("Element already exists in map.. can't insert", e.what());
    EXPECT_EQ(10u, e.getCode());
  }
  EXPECT_EQ(1, m.get(VQCString("k")));
  EXPECT_EQ(1u, m.size());
  EXPECT_EQ(1u, log.count({"-E-", "insert", "VQMap", "Element already existed in the map"}));
}

TEST(Map, GetMissingLogsInfoAndThrowsNotFound) {
  quvtest::LogCapture log;
  VQCMap<unsigned int, int> m;
  // The const reference makes the second form call the const get, so both ways of reading are held
  // to the same exception.
  VQCMap<unsigned int, int> const& cm = m;
  for (int form = 0; form < 2; ++form) {
    try {
      if (form == 0) m.get(5); else cm.get(5);
      FAIL();
    } catch (VQCNotFoundEx& e) {
      EXPECT_STREQ("No element for the key exists in map", e.what());
      EXPECT_EQ(8u, e.getCode());
    }
  }
  // One line for each of the two forms.
  EXPECT_EQ(2u, log.count({"-I-", "get", "Element does not exist in the map"}));
}

TEST(Map, SetReplacesOrAddsSilentlyEraseAndHasKey) {
  quvtest::LogCapture log;
  VQCMap<VQCString, VQCPointer<int> > m;
  VQCPointer<int> one(new int(1));
  VQCPointer<int> two(new int(2));
  m.set(VQCString("a"), one);
  // The test's own pointer and the copy held by the map make 2.
  EXPECT_EQ(2u, one.useCount());
  m.set(VQCString("a"), two);
  // Replacing the value released the map's share, leaving the test's pointer alone.
  EXPECT_EQ(1u, one.useCount());
  EXPECT_EQ(2, *m.get(VQCString("a")));
  EXPECT_FALSE(m.hasKey(VQCString("b")));
  // Erasing a key that is absent is accepted quietly: it neither throws nor logs, which the empty
  // log at the end confirms.
  m.erase(VQCString("b"));
  auto it = m.find(VQCString("a"));
  m.remove(it);
  EXPECT_EQ(0u, m.size());
  m.clear();
  EXPECT_TRUE(log.lines().empty());
}

TEST(Map, GetIntoCopiesPresentValueAndLeavesTargetOnMissingKey) {
  VQCMap<VQCString, VQCString> m;
  m.insert(VQCString("a"), VQCString("one"));
  VQCMap<VQCString, VQCString> const& lrConst = m;
  VQCString lValue("unset");
  lrConst.get(VQCString("a"), lValue);
  EXPECT_STREQ("one", lValue.get());
  quvtest::LogCapture log;
  VQCString lKept("kept");
  // The lookup has to fail before the target is assigned, otherwise the old text would be lost.
  EXPECT_THROW(lrConst.get(VQCString("b"), lKept), VQCNotFoundEx);
  EXPECT_STREQ("kept", lKept.get());
}

void removeEndOfEmpty() {
  VQCMap<VQCString, int> m;
  auto it = m.end();
  m.remove(it);
}

void removeEndOfFilled() {
  VQCMap<VQCString, int> m;
  m.insert(VQCString("a"), 1);
  auto it = m.end();
  m.remove(it);
}

TEST(MapDeathTest, RemoveAtEndIsTheAssertion) {
  // The threadsafe style runs the binary again for the dying statement, so it starts in a fresh
  // process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(removeEndOfEmpty(), ::testing::ExitedWithCode(1),
              "-H- remove .*VQMap.*Assertion \\[ true == this->hasKey\\(\\(\\*position\\)\\.first\\) \\] failed");
  EXPECT_EXIT(removeEndOfFilled(), ::testing::ExitedWithCode(1), "Assertion \\[ true == this->hasKey");
}

TEST(List, QueueOrderAndEmptyErrorsWithoutLog) {
  quvtest::LogCapture log;
  VQCList<VQCString> l;
  l.push_back(VQCString("a"));
  l.push_back(VQCString("b"));
  EXPECT_STREQ("a", l.front().get());
  l.pop_front();
  EXPECT_STREQ("b", l.front().get());
  l.pop_front();
  EXPECT_TRUE(l.isEmpty());
  EXPECT_EQ(0u, l.size());
  // Pass 0 reads the front and pass 1 removes it; on an empty list both must throw, and unlike the
  // map they write no log line.
  for (int op = 0; op < 2; ++op) {
    try {
      if (op == 0) l.front(); else l.pop_front();
      FAIL();
    } catch (VQCNotFoundEx& e) {
      EXPECT_STREQ("Not Found", e.what());
      EXPECT_EQ(8u, e.getCode());
    }
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(List, HasElementTracesEvenWhenEmptyAndAssignmentShares) {
  quvtest::LogCapture log;
  VQCList<VQCPointer<int> > a;
  VQCPointer<int> p(new int(3));
  EXPECT_FALSE(a.hasElement(p));
  EXPECT_EQ(1u, log.count({"-T-", "hasElement", "VQList", "Entered"}));
  EXPECT_EQ(1u, log.count({"-T-", "hasElement", "VQList", "Left"}));
  a.push_back(p);
  // Assigning a list to itself must not clear it before copying; the one element has to survive.
  a = a;
  EXPECT_EQ(1u, a.size());
  VQCList<VQCPointer<int> > b;
  b = a;
  // The shares are p itself, the entry in a and the entry in b.
  EXPECT_EQ(3u, p.useCount());
  EXPECT_TRUE(b.hasElement(p));
}

TEST(List, AppendAddsTheOtherListInOrderAlsoOntoItself) {
  VQCList<int> a;
  VQCList<int> b;
  a.push_back(1);
  b.push_back(2);
  b.push_back(3);
  a.append(b);
  // At this point a holds 1, 2, 3. Appending must stop at the original end, giving 1, 2, 3, 1, 2,
  // 3, although the list grows while it is being read.
  a.append(a);
  std::string lOrder;
  for (int v : a) lOrder += std::to_string(v);
  EXPECT_EQ("123123", lOrder);
  EXPECT_EQ(2u, b.size());
}

TEST(List, SpliceMovesTheOtherListsElementsWithoutCopying) {
  VQCPointer<int> p(new int(1));
  VQCPointer<int> q(new int(2));
  VQCList<VQCPointer<int> > a;
  VQCList<VQCPointer<int> > b;
  a.push_back(p);
  b.push_back(q);
  b.push_back(p);
  a.splice(b);
  EXPECT_TRUE(b.isEmpty());
  ASSERT_EQ(3u, a.size());
  std::string lOrder;
  for (VQCPointer<int> const& v : a) lOrder += std::to_string(*v);
  EXPECT_EQ("121", lOrder);
  // Moved, not copied: the shares are those of the three entries.
  EXPECT_EQ(3u, p.useCount());
  EXPECT_EQ(2u, q.useCount());
}

TEST(Vector, BoundsAndCapacity) {
  VQCVector<VQCString> v(0);
  EXPECT_EQ(0u, v.numberOfElements());
  v.add(VQCString("x"));
  v.add(VQCString("y"));
  EXPECT_STREQ("y", v.get(v.numberOfElements() - 1).get());
  EXPECT_STREQ("x", v[0].get());
  for (int form = 0; form < 2; ++form) {
    try {
      // With two elements the valid indexes are 0 and 1, so 2 is the first one out of range, for
      // get and the operator alike.
      if (form == 0) v.get(2); else v[2];
      FAIL();
    } catch (VQCInvalidEx& e) {
      EXPECT_STREQ("Invalid Value", e.what());
      EXPECT_EQ(6u, e.getCode());
    }
  }
  VQCVector<int> reserved(7);
  EXPECT_GE(reserved.capacity(), 7u);
}

}  // namespace
