#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Pointer.h"
#include "VQList.h"

namespace {

struct Base {
  virtual ~Base() { ++destroyed; }
  static int destroyed;
};
int Base::destroyed = 0;
struct Derived : Base {
  int value = 7;
};
struct Other : Base {};

// A node whose only holder of the next node is itself.
struct Node {
  explicit Node(int v) : value(v) {}
  int value;
  VQCPointer<Node> next;
};

struct Tracked {
  explicit Tracked(std::vector<int>* log = nullptr, int id = 0) : mLog(log), mId(id) {}
  ~Tracked() {
    if (mLog) mLog->push_back(mId);
  }
  std::vector<int>* mLog;
  int mId;
};

std::vector<int>* gArrayLog = nullptr;
struct ArrayElement {
  ArrayElement() : id(counter++) {}
  ~ArrayElement() { gArrayLog->push_back(id); }
  int id;
  static int counter;
};
int ArrayElement::counter = 0;

TEST(Pointer, SharesOneObjectAndReleasesOnLastHolder) {
  Base::destroyed = 0;
  {
    VQCPointer<Derived> a(new Derived, VQPST_Individual, VQPAT_New);
    EXPECT_EQ(1u, a.useCount());
    {
      VQCPointer<Derived> b(a);
      VQCPointer<Base> c(a);  // to a base: no run-time test
      EXPECT_EQ(3u, a.useCount());
      EXPECT_TRUE(b == a);
      EXPECT_EQ(7, a->value);
      VQCPointer<Derived> d(c);  // back from the base: run-time test
      EXPECT_EQ(4u, a.useCount());
    }
    EXPECT_EQ(1u, a.useCount());
    EXPECT_EQ(0, Base::destroyed);
  }
  EXPECT_EQ(1, Base::destroyed);
}

// A conversion down from a base finds the object whatever its class: exactly
// the target (taken without a search of the hierarchy), a class below the
// target, and a target whose base lies further into the object.
struct Further : Derived {
  int more = 9;
};
struct Extra {
  virtual ~Extra() {}
  long padding = 1;
};
struct TwoBases : Extra, Base {
  int value = 11;
};
TEST(Pointer, DowncastFindsTheObjectWhateverItsClass) {
  VQCPointer<Base> exact(new Derived);
  VQCPointer<Base> further(new Further);
  VQCPointer<Base> second(new TwoBases);
  EXPECT_EQ(7, VQCPointer<Derived>(exact)->value);
  VQCPointer<Derived> lFurther(further);
  EXPECT_EQ(7, lFurther->value);
  EXPECT_EQ(further.get(), static_cast<Base*>(lFurther.get()));
  VQCPointer<TwoBases> lSecond(second);
  EXPECT_EQ(11, lSecond->value);
  EXPECT_EQ(second.get(), static_cast<Base*>(lSecond.get()));
  VQCPointer<Further> lBack;
  lBack = further;  // by assignment too
  EXPECT_EQ(9, lBack->more);
  EXPECT_EQ(3u, further.useCount());
}

// A raw pointer never becomes an owner by conversion, so a comparison with a
// raw pointer compares addresses and never builds a pointer of its own (which
// for 0 used to raise "Out of Memory").
static_assert(!std::is_convertible<Base*, VQCPointer<Base> >::value, "no implicit ownership of a raw pointer");

TEST(Pointer, EmptyPointerComparesWithZeroWithoutAssertion) {
  VQCPointer<Base> empty;
  EXPECT_FALSE(empty != 0);
  EXPECT_TRUE(empty == 0);
  EXPECT_TRUE(empty == nullptr);
  VQCPointer<Base> held(new Base);
  EXPECT_TRUE(held != 0);
  EXPECT_FALSE(held == 0);
  Base* lRaw = held.get();
  EXPECT_TRUE(held == lRaw);
  Derived lOther;
  EXPECT_FALSE(held == &lOther);
  EXPECT_EQ(1u, held.useCount());
  VQCPointer<Base> other(new Base);
  EXPECT_FALSE(held == other);
}

TEST(Pointer, AssignmentFromWhatTheOldObjectOwnsIsSafe) {
  VQCPointer<Node> p(new Node(1));
  VQCPointer<Node> second(new Node(2));
  p->next = second;
  second = VQCPointer<Node>(new Node(99));  // p is now the only holder of node 2
  p = p->next;                               // releases node 1, which held node 2
  EXPECT_EQ(2, p->value);
  EXPECT_EQ(1u, p.useCount());
}

TEST(Pointer, AssignmentOverLastHolderReleasesOldAndSelfAssignmentChangesNothing) {
  std::vector<int> log;
  VQCPointer<Tracked> a(new Tracked(&log, 1));
  VQCPointer<Tracked> b(new Tracked(&log, 2));
  a = a;
  EXPECT_EQ(1u, a.useCount());
  a = b;
  EXPECT_EQ(std::vector<int>{1}, log);
  EXPECT_EQ(2u, b.useCount());
  VQCPointer<Tracked> c(b);
  b = c;  // two holders of one object: the count goes down and up again
  EXPECT_EQ(3u, c.useCount());
}

TEST(Pointer, ArrayReleasedLastElementFirstAndMallocRunsNoDestructor) {
  std::vector<int> log;
  gArrayLog = &log;
  ArrayElement::counter = 0;
  {
    VQCPointer<ArrayElement> arr(new ArrayElement[3], VQPST_Array, VQPAT_New);
    EXPECT_EQ(0, (*arr).id);
    EXPECT_EQ(0, arr.get()->id);
  }
  EXPECT_EQ((std::vector<int>{2, 1, 0}), log);

  log.clear();
  {
    void* raw = malloc(sizeof(ArrayElement));
    VQCPointer<ArrayElement> m(static_cast<ArrayElement*>(raw), VQPST_Individual, VQPAT_Malloc);
  }
  EXPECT_TRUE(log.empty());
}

TEST(Pointer, NullObjectThrowsOutOfMemory) {
  try {
    VQCPointer<Base> p(static_cast<Base*>(nullptr), VQPST_Individual, VQPAT_New);
    FAIL();
  } catch (VQCNoMemoryEx& e) {
    EXPECT_STREQ("Out of Memory", e.what());
    EXPECT_EQ(2u, e.getCode());
  }
}

TEST(Pointer, LastHolderUnderAnyTypeDeletesWholeObject) {
  Base::destroyed = 0;
  {
    VQCPointer<Base> asBase;
    {
      VQCPointer<Derived> asDerived(new Derived);
      asBase = asDerived;
    }
    EXPECT_EQ(0, Base::destroyed);
  }
  EXPECT_EQ(1, Base::destroyed);
}

TEST(Pointer, ListOfPointersHoldsShares) {
  VQCPointer<Base> p(new Base);
  VQCList<VQCPointer<Base> > list;
  list.push_back(p);
  list.push_back(p);
  EXPECT_EQ(3u, p.useCount());
  EXPECT_TRUE(list.hasElement(p));
  list.clear();
  EXPECT_EQ(1u, p.useCount());
}

// Each misuse ends the process with status 1 after its assertion line.
struct DeathRow {
  char const* what;
  std::function<void()> op;
  char const* expression;
};

struct Throws : Base {
  explicit Throws(bool fail) {
    if (fail) throw std::runtime_error("constructor failed");
  }
};

// make: object and count in one block; shared, converted and released like
// any other pointer (leaks and double frees are the sanitizer's to find).
TEST(Pointer, MadeWithItsCountSharesConvertsAndReleasesOnce) {
  Base::destroyed = 0;
  {
    VQCPointer<Derived> made = VQCPointer<Derived>::make();
    EXPECT_EQ(7, made->value);
    EXPECT_EQ(1u, made.useCount());
    VQCPointer<Base> asBase(made);
    EXPECT_EQ(2u, made.useCount());
    VQCPointer<Derived> back(asBase);
    EXPECT_TRUE(back == made);
    made = VQCPointer<Derived>::make();  // the first object lives on in asBase and back
    EXPECT_EQ(0, Base::destroyed);
    EXPECT_EQ(2u, back.useCount());
  }
  EXPECT_EQ(2, Base::destroyed);
  // The last holder may be a pointer to the base class.
  Base::destroyed = 0;
  { VQCPointer<Base> onlyBase(VQCPointer<Derived>::make()); }
  EXPECT_EQ(1, Base::destroyed);
  // A failing constructor leaves nothing allocated and nothing destroyed twice.
  Base::destroyed = 0;
  EXPECT_THROW(VQCPointer<Throws>::make(true), std::runtime_error);
  EXPECT_EQ(1, Base::destroyed);  // the base part that was built
  VQCPointer<Throws> fine = VQCPointer<Throws>::make(false);
  EXPECT_EQ(1u, fine.useCount());
}

// Objects placed with their counts in one block of their maker: the last
// holder of each, under any type, hands it back through the count's release
// function, once; the block goes with the last of them.
struct InBlockObject final : VQCBlockReferenceCount {
  static void releaseOne(VQCBlockReferenceCount* apCount) {
    InBlockObject* lpSlot = static_cast<InBlockObject*>(apCount);
    int* lpLeft = lpSlot->mpLeft;
    lpSlot->~InBlockObject();
    if (--*lpLeft == 0) ++blocksFreed;
  }
  explicit InBlockObject(int* apLeft) : VQCBlockReferenceCount(1, &releaseOne), mpLeft(apLeft) {}
  Derived mObject;
  int* mpLeft;
  static int blocksFreed;
};
int InBlockObject::blocksFreed = 0;

TEST(Pointer, InBlockObjectsReleasedThroughTheirCountsOnce) {
  Base::destroyed = 0;
  InBlockObject::blocksFreed = 0;
  alignas(InBlockObject) unsigned char lBlock[2 * sizeof(InBlockObject)];
  int lLeft = 2;
  InBlockObject* lpFirst = new (lBlock) InBlockObject(&lLeft);
  InBlockObject* lpSecond = new (lBlock + sizeof(InBlockObject)) InBlockObject(&lLeft);
  {
    VQCPointer<Base> lBase;
    {
      VQCPointer<Derived> lOne = VQCPointer<Derived>::inBlock(&lpFirst->mObject, lpFirst);
      VQCPointer<Derived> lTwo = VQCPointer<Derived>::inBlock(&lpSecond->mObject, lpSecond);
      lBase = lTwo;
      VQCPointer<Derived> lBack(lBase);
      EXPECT_TRUE(lBack == lTwo);
      EXPECT_EQ(1u, lOne.useCount());
      EXPECT_EQ(3u, lTwo.useCount());
    }
    EXPECT_EQ(1, Base::destroyed);
    EXPECT_EQ(1, lLeft);
    EXPECT_EQ(0, InBlockObject::blocksFreed);
  }
  EXPECT_EQ(2, Base::destroyed);
  EXPECT_EQ(1, InBlockObject::blocksFreed);
}

TEST(PointerDeathTest, MisuseEndsProcessWithAssertionText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<DeathRow> rows = {
      {"copy of empty", [] { VQCPointer<Base> e; VQCPointer<Base> c(e); }, "0 != acrCopy\\.mPointer"},
      {"assign from empty", [] { VQCPointer<Base> e; VQCPointer<Base> t; t = e; }, "0 != acrCopy\\.mPointer"},
      {"self-assign empty", [] { VQCPointer<Base> e; e = e; }, "0 != acrCopy\\.mPointer"},
      {"convert empty", [] { VQCPointer<Derived> e; VQCPointer<Base> c(e); }, "0 != acrCopy\\.mPointer"},
      {"failed conversion", [] { VQCPointer<Base> b(new Other); VQCPointer<Derived> d(b); }, "0 != lPointer"},
      {"failed conversion by assignment",
       [] { VQCPointer<Base> b(new Other); VQCPointer<Derived> d; d = b; }, "0 != lPointer"},
      {"deref empty", [] { VQCPointer<Base> e; (void)*e; }, "0 != mPointer"},
      {"arrow empty", [] { VQCPointer<Derived> e; (void)e->value; }, "0 != mPointer"},
      {"arrow on array",
       [] { VQCPointer<Derived> a(new Derived[2], VQPST_Array, VQPAT_New); (void)a->value; },
       "VQPST_Individual == mSizeType"},
      {"get empty", [] { VQCPointer<Base> e; (void)e.get(); }, "0 != mPointer"},
      {"compare empty", [] { VQCPointer<Base> e; VQCPointer<Base> h(new Base); (void)(e == h); },
       "\\(0 != mPointer\\) && \\(0 != acrRight\\.mPointer\\)"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EXIT(row.op(), ::testing::ExitedWithCode(1),
                std::string("-H- .*Pointer.*Assertion \\[ ") + row.expression + " \\] failed");
  }
}

}  // namespace
