// Lookups that race refreshes: reader threads look every path up by its
// identity text under the tree lock while the refresher keeps taking a
// target away and bringing it back. Each read must see a whole tree: every
// path active (and in its LUN's path set), obsolete (and not) or dropped by a
// commit, in the counts of one of the tree's whole shapes. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Log.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

TEST(IoTreeThreads, LookupsRacingRefreshesSeeTheOldTreeOrTheNew) {
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x07);
  Topology topo;
  SanLayout lFull{{0x2100000000000001ull, 0x2100000000000002ull}, {}, {}};
  for (int t = 0; t < 4; ++t) {
    for (int l = 0; l < 8; ++l) {
      for (std::uint64_t lPort : lFull.initiators) {
        lFull.paths.push_back(PathLayout{lPort, 0x5000000000000010ull + t, "lun-" + std::to_string(t * 8 + l),
                                       "sd" + std::to_string(lFull.paths.size()), "0 : sd"});
      }
    }
  }
  SanLayout lLess = lFull;
  lLess.paths.resize(lFull.paths.size() - 16);  // the last target and its 8 LUNs go
  std::vector<std::string> lKeys;
  for (PathLayout const& lrPath : lFull.paths) lKeys.push_back(pathKey(lrPath));
  topo.build(lFull);

  std::atomic<bool> lStop(false);
  std::atomic<unsigned int> lReads(0), lSkipped(0), lTorn(0);
  auto reader = [&](bool aWaiting) {
    while (!lStop.load()) {
      if (aWaiting) {
        topo.tree->lock();
      } else if (!topo.tree->tryLock()) {
        ++lSkipped;
        std::this_thread::yield();
        continue;
      }
      VQCSensorIoTree& tree = *topo.tree;
      unsigned int lActive = 0, lObsolete = 0;
      for (std::string const& lrKey : lKeys) {
        VQCString const lKey(lrKey.c_str());
        bool const lIsActive = tree.hasIoPath(lKey);
        bool const lIsObsolete = tree.hasObsoleteIoPath(lKey);
        if (lIsActive && lIsObsolete) ++lTorn;
        if (!lIsActive && !lIsObsolete) continue;  // dropped by a commit
        VQCPointer<VQCSensorIoPath> lPath = lIsActive ? tree.getIoPath(lKey) : tree.getObsoleteIoPath(lKey);
        if (lPath->getScsiLun()->hasIoPath(lKey) != lIsActive) ++lTorn;
        lActive += lIsActive ? 1 : 0;
        lObsolete += lIsObsolete ? 1 : 0;
      }
      bool const lWhole = (lActive == 64 && lObsolete == 0) || (lActive == 48 && (lObsolete == 16 || lObsolete == 0));
      if (!lWhole || tree.numberOfIoPaths() != lActive) ++lTorn;
      tree.unlock();
      ++lReads;
    }
  };
  std::thread lWaiting(reader, true), lTrying(reader, false);
  for (int i = 0; i < 40; ++i) {
    topo.build(i % 2 == 0 ? lLess : lFull);
    // A GetData answer commits between refreshes now and then.
    if (i % 4 == 3) topo.commit();
  }
  while (lReads.load() < 20) std::this_thread::yield();
  lStop = true;
  lWaiting.join();
  lTrying.join();
  EXPECT_EQ(0u, lTorn.load());
  EXPECT_GE(lReads.load(), 20u);
  LogSetCode(lSavedCode);
}

}  // namespace
