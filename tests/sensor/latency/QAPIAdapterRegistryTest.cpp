// The adapter registry: filing by request type and capability bit, and the
// refusals callers rely on to learn that no provider offers an operation.
#include <gtest/gtest.h>

#include "Exceptions.h"
#include "SensorQAPIAdapterRegistry.h"

namespace {

// An adapter that only announces its capabilities.
class Announcing : public VQCSensorQuillonApiInterface {
 public:
  explicit Announcing(uint32_t capabilities) : VQCSensorQuillonApiInterface(nullptr), mCapabilities(capabilities) {}
  void registerQAPI() override {}
  void setLatencyParams(uint8_t, uint32_t, uint32_t) override {}
  void setScopeParams(uint32_t) override {}
  void getLatencyData(uint32_t) override {}
  void getScopeData(uint32_t) override {}
  void stopLatencyCollection() override {}
  void stopScopeCollection() override {}
  // Hands back the mask fixed at construction, so a test decides which capability bits the
  // registry sees.
  void getQapiCapabilities(uint32_t& c) override { c = mCapabilities; }

 private:
  uint32_t mCapabilities;
};

VQCPointer<VQCSensorQuillonApiInterface> adapter(uint32_t capabilities) {
  return VQCPointer<VQCSensorQuillonApiInterface>(new Announcing(capabilities));
}

// Runs f and returns the code of the Ex it throws, or 0 when it returns normally, so a refusal
// that fails to come shows up as a mismatch with the expected code. An exception of another type
// is not caught here and fails the test.
template <class Ex, class F>
unsigned int codeOf(F f) {
  try {
    f();
  } catch (Ex const& e) {
    return e.getCode();
  }
  return 0;
}

TEST(QAPIAdapterRegistry, EmptyRegistryHasNoProviderForAnything) {
  VQCSensorQAPIAdapterRegistry registry;
  VQCPointer<VQCSensorQapiAdapterList> list;
  // Each of the six single-bit masks is tried alone, and both the query and the throwing lookup
  // must agree that it has no adapter.
  for (uint32_t bit : {1u, 2u, 4u, 8u, 16u, 32u}) {
    EXPECT_FALSE(registry.hasCapable(bit));
    EXPECT_EQ(8u, codeOf<VQCNotFoundEx>([&] { registry.getAllCapable(bit, list); }));
  }
  VQCSensorQapiAdapterList all;
  EXPECT_EQ(8u, codeOf<VQCNotFoundEx>([&] { registry.getAll(all); }));
  EXPECT_EQ(8u, codeOf<VQCNotFoundEx>([&] { registry.get(2, list); }));
}

TEST(QAPIAdapterRegistry, AdaptersAreFiledUnderEachBitTheyAnnounce) {
  VQCSensorQAPIAdapterRegistry registry;
  // 42 is 2 + 8 + 32 and 21 is 1 + 4 + 16: the masks share no bit, so every lookup by one bit must
  // give exactly one adapter.
  VQCPointer<VQCSensorQuillonApiInterface> scope = adapter(42);
  VQCPointer<VQCSensorQuillonApiInterface> latency = adapter(21);
  registry.add(3, scope);
  registry.add(2, latency);
  VQCPointer<VQCSensorQapiAdapterList> list;
  for (uint32_t bit : {1u, 4u, 16u}) {
    // The same list pointer serves every lookup; a size of 1 each time also shows that results do
    // not pile up.
    registry.getAllCapable(bit, list);
    ASSERT_EQ(1u, list->size());
    EXPECT_TRUE(list->front() == latency);
  }
  for (uint32_t bit : {2u, 8u, 32u}) {
    registry.getAllCapable(bit, list);
    ASSERT_EQ(1u, list->size());
    EXPECT_TRUE(list->front() == scope);
  }
  // 3 is not a single bit, even with adapters of bits 1 and 2.
  EXPECT_EQ(8u, codeOf<VQCNotFoundEx>([&] { registry.getAllCapable(3, list); }));
  uint32_t types = 0;
  registry.getNumberOfMessageTypes(types);
  EXPECT_EQ(2u, types);
  VQCPointer<VQCSensorQuillonApiInterface> unique;
  // Succeeds because type 2 holds a single adapter.
  registry.getUnique(2, unique);
  EXPECT_TRUE(unique == latency);
}

TEST(QAPIAdapterRegistry, DuplicatesAreRefusedPerTypeAndListedOnce) {
  VQCSensorQAPIAdapterRegistry registry;
  VQCPointer<VQCSensorQuillonApiInterface> latency = adapter(21);
  registry.add(2, latency);
  EXPECT_EQ(10u, codeOf<VQCExistsEx>([&] { registry.add(2, latency); }));
  registry.add(5, latency);  // a second type is accepted
  VQCPointer<VQCSensorQapiAdapterList> list;
  // Bit 16 is part of 21, and the adapter is now filed under types 2 and 5, yet it must appear
  // once.
  registry.getAllCapable(16, list);
  EXPECT_EQ(1u, list->size());
  VQCSensorQapiAdapterList all;
  registry.getAll(all);
  EXPECT_EQ(1u, all.size());
  registry.add(2, adapter(0));  // announcing nothing: found by type only
  registry.get(2, list);
  EXPECT_EQ(2u, list->size());
  VQCPointer<VQCSensorQuillonApiInterface> unique;
  // Type 2 now holds two adapters, so there is no unique one to return.
  EXPECT_EQ(6u, codeOf<VQCInvalidEx>([&] { registry.getUnique(2, unique); }));
  // The list last held two entries; one is left because the adapter with mask 0 adds nothing under
  // bit 16.
  registry.getAllCapable(16, list);
  EXPECT_EQ(1u, list->size());
}

}  // namespace
