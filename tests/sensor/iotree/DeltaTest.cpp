// The tree delta as one table of refreshes run in sequence on one tree:
// what every tree user was told, which objects sit in the active and in the
// obsolete maps afterwards, and that the tree is locked while users are told.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Log.h"
#include "TestSupport.h"
#include "TopologyTestUtil.h"

using namespace quvtest;

namespace {

typedef std::set<std::string> Keys;

// The low bytes differ as well as the high ones. The helpers derive a node name by replacing the
// top byte of the port with 0x20, so two ports that differed only in that byte would share a node
// name.
std::uint64_t const cI1 = 0x2100000000000001ull, cI2 = 0x2100000000000002ull;
std::uint64_t const cT1 = 0x5000000000000011ull, cT2 = 0x5000000000000012ull;

// Builds a throwaway target and copies out its text, so the expected key comes from the same
// getStringForm that the tree is searched with. Any controller will do, because the key holds only
// the two names.
std::string targetKey(std::uint64_t aPort) {
  VQCPointer<VQCSensorDataController> lController = make<VQCSensorDataController>(1024u);
  return makeTarget(lController, aPort)->getStringForm().get();
}

// The display name is derived from the device, so giving a path another device here changes both:
// "sdx" brings "0 : sdx". The walk then reports a changed device and a changed display name for
// that one path.
PathLayout path(std::uint64_t aInitiator, std::uint64_t aTarget, char const* acpLun, char const* acpDevice) {
  return PathLayout{aInitiator, aTarget, acpLun, acpDevice, std::string("0 : ") + acpDevice};
}

// Works for the active, obsolete and delta ranges alike, as it needs only iterators whose first
// has a get(). The result is a set, so the comparisons do not depend on the order of the maps.
template <class I>
Keys keysOf(I aBegin, I aEnd) {
  Keys lKeys;
  for (I lIt = aBegin; lIt != aEnd; ++lIt) lKeys.insert(lIt->first.get());
  return lKeys;
}

// What one user saw of one refresh.
struct Seen {
  bool empty = true;
  bool treeFreeDuringDelta = true;  // tryLock succeeded while the user was told
  // The active sets hold what came back from the obsolete maps, not what merely stayed: a refresh
  // that changes nothing is expected to leave them empty.
  Keys newTargets, deletedTargets, activeTargets, newLuns, deletedLuns, activeLuns;
  Keys newPaths, deletedPaths, activePaths, changedPaths, changedLuns;
  // deviceChanges goes from path key to new device name, pseudoChanges from LUN id to new pseudo
  // device name.
  std::map<std::string, std::string> deviceChanges, pseudoChanges;
};

// Copies the keys out while it is being told, because the delta is emptied once the refresh has
// been applied. The call list is shared between users so that the order among them shows. The list
// and the tree are held by reference and must be alive whenever the user is called.
class RecordingUser : public VQCSensorIoTreeUser {
 public:
  RecordingUser(std::string const& acrName, std::vector<std::string>& arCalls, VQCSensorIoTree& arTree)
      : mName(acrName), mrCalls(arCalls), mrTree(arTree) {}
  void handleInitial(VQCPointer<VQCSensorIoTree> const& acrTree) override {
    mrCalls.push_back(mName + " initial");
    // Taken during the call, so it proves that the tree was already filled when the user was told.
    initialPaths = acrTree->numberOfIoPaths();
  }
  void handleDelta(VQCPointer<VQCSensorIoTreeDelta> const& acrDelta) override {
    mrCalls.push_back(mName + " delta");
    VQCSensorIoTreeDelta const& d = *acrDelta;
    Seen s;
    s.empty = d.isEmpty();
    // This runs in the refreshing thread itself, inside the locked part of Topology::build. A lock
    // won here has to be given back at once, or the next attempt to lock the tree would find it
    // taken.
    s.treeFreeDuringDelta = mrTree.tryLock();
    if (s.treeFreeDuringDelta) mrTree.unlock();
    s.newTargets = keysOf(d.beginNewFcTargets(), d.endNewFcTargets());
    s.deletedTargets = keysOf(d.beginDeletedFcTargets(), d.endDeletedFcTargets());
    s.activeTargets = keysOf(d.beginActiveFcTargets(), d.endActiveFcTargets());
    s.newLuns = keysOf(d.beginNewScsiLuns(), d.endNewScsiLuns());
    s.deletedLuns = keysOf(d.beginDeletedScsiLuns(), d.endDeletedScsiLuns());
    s.activeLuns = keysOf(d.beginActiveScsiLuns(), d.endActiveScsiLuns());
    s.newPaths = keysOf(d.beginNewIoPaths(), d.endNewIoPaths());
    s.deletedPaths = keysOf(d.beginDeletedIoPaths(), d.endDeletedIoPaths());
    s.activePaths = keysOf(d.beginActiveIoPaths(), d.endActiveIoPaths());
    s.changedPaths = keysOf(d.beginChangedIoPaths(), d.endChangedIoPaths());
    s.changedLuns = keysOf(d.beginChangedPseudoDevLuns(), d.endChangedPseudoDevLuns());
    // A path may be listed for a new display name alone. The catch leaves such a path out of
    // deviceChanges instead of ending the collection.
    for (auto lIt = d.beginChangedIoPaths(); lIt != d.endChangedIoPaths(); ++lIt) {
      try {
        s.deviceChanges[lIt->first.get()] = d.getChangedLogicalPath(lIt->second).get();
      } catch (VQCNotFoundEx const&) {
      }
    }
    // No catch here: a LUN gets into this list through its pseudo device, so a missing name is an
    // error that should surface.
    for (auto lIt = d.beginChangedPseudoDevLuns(); lIt != d.endChangedPseudoDevLuns(); ++lIt) {
      s.pseudoChanges[lIt->first.get()] = d.getChangedPseudoDevice(lIt->second).get();
    }
    seen.push_back(s);
  }
  void commitDelta() override { mrCalls.push_back(mName + " commit"); }

  std::vector<Seen> seen;
  unsigned int initialPaths = 0;

 private:
  std::string mName;
  std::vector<std::string>& mrCalls;
  VQCSensorIoTree& mrTree;
};

// One refresh with its expected outcome. told is compared with what the users recorded, the key
// sets with the tree after the delta has been applied.
struct Step {
  char const* name;
  SanLayout san;
  bool commitBefore;  // a GetData answer committed the tree before this refresh
  Seen told;
  Keys activeTargets, obsoleteTargets, activeLuns, obsoleteLuns, activePaths, obsoletePaths;
};

// The rows build on each other: a row's expectation holds only for the tree that the row before it
// left behind, so inserting, removing or moving one changes what the following rows must expect.
TEST(TreeDelta, RefreshScenariosInSequence) {
  // The log code belongs to the process, not to this test, so it is saved here and put back on the
  // last line.
  unsigned int const lSavedCode = LogGetCode();
  LogSetCode(0x3F);
  std::string const T1 = targetKey(cT1), T2 = targetKey(cT2);
  PathLayout const p11 = path(cI1, cT1, "L1", "sdb"), p21 = path(cI2, cT1, "L1", "sdc");
  PathLayout const p12 = path(cI1, cT2, "L2", "sdd"), p22 = path(cI2, cT2, "L2", "sde");
  PathLayout const q1 = path(cI1, cT1, "L3", "sdf"), q2 = path(cI2, cT1, "L3", "sdg"), q3 = path(cI2, cT2, "L3", "sdh");
  // Same initiator, target and LUN as p11, hence the same key P11; only device and display differ.
  // That is why there is no key constant for it.
  PathLayout const p11x = path(cI1, cT1, "L1", "sdx");
  std::string const P11 = pathKey(p11), P21 = pathKey(p21), P12 = pathKey(p12), P22 = pathKey(p22);
  std::string const Q1 = pathKey(q1), Q2 = pathKey(q2), Q3 = pathKey(q3);
  std::vector<std::uint64_t> const lPorts = {cI1, cI2};

  // A layout lists the whole SAN, not a difference. Whatever is in the tree but not in the next
  // layout counts as gone: going from base to noT2 drops p12, and with it the target T2 and the
  // LUN L2.
  SanLayout const base{lPorts, {p11, p21, p12}, {}};
  SanLayout const noT2{lPorts, {p11, p21}, {}};
  SanLayout const twoPathL2{lPorts, {p11, p21, p12, p22}, {}};
  SanLayout const renamed{lPorts, {p11x, p21, p12, p22}, {}};
  SanLayout const withL3{lPorts, {p11x, p21, p12, p22, q1, q2, q3}, {}};
  SanLayout const pseudoL3{lPorts, {p11x, p21, p12, p22, q1, q2, q3}, {{"L3", "emcpowerc"}}};

  Seen none;
  // Starts from a delta that is not empty and lets the row fill in only the sets it expects to
  // have members; the rest stay empty and are compared too.
  auto told = [](std::function<void(Seen&)> aFill) {
    Seen s;
    s.empty = false;
    s.treeFreeDuringDelta = false;
    aFill(s);
    return s;
  };
  none.treeFreeDuringDelta = false;
  // T2, L2 and P12 show the life of an object. Vanishing moves them to the obsolete maps. If they
  // return while still there, they are told as active; if a commit has cleared those maps first,
  // they are told as new. The last two rows reach L3 by three paths, yet expect it once as a new
  // LUN and once as a changed one.
  std::vector<Step> const steps = {
      {"nothing changed", base, false, none, {T1, T2}, {}, {"L1", "L2"}, {}, {P11, P21, P12}, {}},
      {"target vanishes", noT2, false,
       told([&](Seen& s) { s.deletedTargets = {T2}; s.deletedLuns = {"L2"}; s.deletedPaths = {P12}; }),
       {T1}, {T2}, {"L1"}, {"L2"}, {P11, P21}, {P12}},
      {"target returns before a commit", base, false,
       told([&](Seen& s) { s.activeTargets = {T2}; s.activeLuns = {"L2"}; s.activePaths = {P12}; }),
       {T1, T2}, {}, {"L1", "L2"}, {}, {P11, P21, P12}, {}},
      {"target vanishes again", noT2, false,
       told([&](Seen& s) { s.deletedTargets = {T2}; s.deletedLuns = {"L2"}; s.deletedPaths = {P12}; }),
       {T1}, {T2}, {"L1"}, {"L2"}, {P11, P21}, {P12}},
      {"target returns after a commit", base, true,
       told([&](Seen& s) { s.newTargets = {T2}; s.newLuns = {"L2"}; s.newPaths = {P12}; }),
       {T1, T2}, {}, {"L1", "L2"}, {}, {P11, P21, P12}, {}},
      {"a LUN reached through a second path", twoPathL2, false, told([&](Seen& s) { s.newPaths = {P22}; }),
       {T1, T2}, {}, {"L1", "L2"}, {}, {P11, P21, P12, P22}, {}},
      {"a LUN's logical id changes", renamed, false,
       told([&](Seen& s) { s.changedPaths = {P11}; s.deviceChanges = {{P11, "sdx"}}; }),
       {T1, T2}, {}, {"L1", "L2"}, {}, {P11, P21, P12, P22}, {}},
      {"a LUN behind three paths", withL3, false,
       told([&](Seen& s) { s.newLuns = {"L3"}; s.newPaths = {Q1, Q2, Q3}; }),
       {T1, T2}, {}, {"L1", "L2", "L3"}, {}, {P11, P21, P12, P22, Q1, Q2, Q3}, {}},
      {"a pseudo device changes on three paths", pseudoL3, false,
       told([&](Seen& s) { s.changedLuns = {"L3"}; s.pseudoChanges = {{"L3", "emcpowerc"}}; }),
       {T1, T2}, {}, {"L1", "L2", "L3"}, {}, {P11, P21, P12, P22, Q1, Q2, Q3}, {}},
  };

  Topology topo;
  std::vector<std::string> calls;
  VQCPointer<RecordingUser> first = make<RecordingUser>("first", calls, *topo.tree);
  VQCPointer<RecordingUser> second = make<RecordingUser>("second", calls, *topo.tree);
  // The order of adding is the order of telling, which the expected call lists rely on.
  topo.users.add(VQCPointer<VQCSensorIoTreeUser>(first));
  topo.users.add(VQCPointer<VQCSensorIoTreeUser>(second));
  topo.build(base);
  // The tree was empty, so this build ends in handleInitial and no delta is told.
  EXPECT_EQ((std::vector<std::string>{"first initial", "second initial"}), calls);
  EXPECT_EQ(3u, first->initialPaths);

  for (std::size_t i = 0; i < steps.size(); ++i) {
    Step const& step = steps[i];
    SCOPED_TRACE(step.name);
    calls.clear();
    // The commit clears the obsolete maps first, then the users hear of it. The call list is
    // emptied again so that the check after the build sees the delta calls alone.
    if (step.commitBefore) {
      topo.commit();
      EXPECT_TRUE(topo.users.commitDelta(*topo.tree));
      EXPECT_EQ((std::vector<std::string>{"first commit", "second commit"}), calls);
      calls.clear();
    }
    topo.build(step.san);
    EXPECT_EQ((std::vector<std::string>{"first delta", "second delta"}), calls);
    for (RecordingUser* lpUser : {first.get(), second.get()}) {
      // An assertion that stops the test, since back() needs at least one element. The count i + 1
      // also shows that a refresh without changes is told like the others.
      ASSERT_EQ(i + 1, lpUser->seen.size());
      Seen const& s = lpUser->seen.back();
      Seen const& e = step.told;
      EXPECT_EQ(e.empty, s.empty);
      EXPECT_FALSE(s.treeFreeDuringDelta);
      EXPECT_EQ(e.newTargets, s.newTargets);
      EXPECT_EQ(e.deletedTargets, s.deletedTargets);
      EXPECT_EQ(e.activeTargets, s.activeTargets);
      EXPECT_EQ(e.newLuns, s.newLuns);
      EXPECT_EQ(e.deletedLuns, s.deletedLuns);
      EXPECT_EQ(e.activeLuns, s.activeLuns);
      EXPECT_EQ(e.newPaths, s.newPaths);
      EXPECT_EQ(e.deletedPaths, s.deletedPaths);
      EXPECT_EQ(e.activePaths, s.activePaths);
      EXPECT_EQ(e.changedPaths, s.changedPaths);
      EXPECT_EQ(e.changedLuns, s.changedLuns);
      EXPECT_EQ(e.deviceChanges, s.deviceChanges);
      EXPECT_EQ(e.pseudoChanges, s.pseudoChanges);
    }
    VQCSensorIoTree& tree = *topo.tree;
    // Applying must leave the delta empty and without transient objects, because the same delta
    // object serves the next refresh.
    EXPECT_TRUE(topo.delta->isEmpty());
    EXPECT_EQ(0u, topo.delta->numberOfTransient());
    EXPECT_EQ(step.activeTargets, keysOf(tree.beginFcTargets(), tree.endFcTargets()));
    EXPECT_EQ(step.activeLuns, keysOf(tree.beginScsiLuns(), tree.endScsiLuns()));
    EXPECT_EQ(step.obsoleteLuns, keysOf(tree.beginObsoleteScsiLuns(), tree.endObsoleteScsiLuns()));
    EXPECT_EQ(step.activePaths, keysOf(tree.beginIoPaths(), tree.endIoPaths()));
    EXPECT_EQ(step.obsoletePaths, keysOf(tree.beginObsoleteIoPaths(), tree.endObsoleteIoPaths()));
    // Equal size plus a hit for each expected key amounts to equal sets, as the keys in a set are
    // distinct.
    EXPECT_EQ(step.obsoleteTargets.size(), tree.numberOfObsoleteFcTargets());
    for (std::string const& lrTarget : step.obsoleteTargets) EXPECT_TRUE(tree.hasObsoleteFcTarget(lrTarget.c_str()));
    // Every active path is in its LUN's path set, no obsolete one is.
    for (auto lIt = tree.beginIoPaths(); lIt != tree.endIoPaths(); ++lIt) {
      EXPECT_TRUE(lIt->second->getScsiLun()->hasIoPath(lIt->first)) << lIt->first.get();
    }
    for (auto lIt = tree.beginObsoleteIoPaths(); lIt != tree.endObsoleteIoPaths(); ++lIt) {
      EXPECT_FALSE(lIt->second->getScsiLun()->hasIoPath(lIt->first)) << lIt->first.get();
    }
  }
  // What the last refreshes left in place.
  VQCSensorIoTree& tree = *topo.tree;
  // The new name has reached the path object itself and outlived the two later refreshes, whose
  // layouts repeat p11x.
  EXPECT_STREQ("sdx", dynamic_cast<VQCSensorLogicalIoPath&>(*tree.getIoPath(P11.c_str())).getDeviceName().get());
  EXPECT_STREQ("emcpowerc", VQCPointer<VQCSensorScsiLun>(tree.getScsiLun("L3"))->getPseudoDevName().get());
  EXPECT_EQ(3u, VQCPointer<VQCSensorScsiLun>(tree.getScsiLun("L3"))->getIoPaths().size());
  // L1 still has two paths, p11 and p21: the rename changed a path and did not add another.
  EXPECT_EQ(2u, VQCPointer<VQCSensorScsiLun>(tree.getScsiLun("L1"))->getIoPaths().size());
  LogSetCode(lSavedCode);
}

// The counters count named paths and LUNs with a pseudo device only; a
// path renamed and re-labelled in one refresh is listed once with both.
TEST(TreeDelta, CountersAndBothChangesOfOnePath) {
  LogCapture log;
  Topology topo;
  PathLayout const named = path(cI1, cT1, "L1", "sdb");
  PathLayout unnamed = path(cI1, cT1, "L2", "");
  // Registers the initiator only. That is enough to make the tree count as filled, so the next
  // walk goes through the delta rather than straight into the tree.
  topo.build(SanLayout{{cI1}, {}, {}});
  // Locks, walks and applies by hand instead of calling build, because the counters must be read
  // between the walk and applyDelta, which empties the delta.
  topo.tree->lockForRefresh();
  topo.walk(SanLayout{{cI1}, {named, unnamed}, {{"L2", "emcpowerb"}}});
  // Two paths and two LUNs are new. Only the path on "sdb" has a device name, and only L2 has a
  // pseudo device, so both counters stand at 1.
  EXPECT_EQ(1u, topo.delta->getNumNewNamedPaths());
  EXPECT_EQ(1u, topo.delta->getNumNewScsiLun());
  topo.tree->applyDelta(*topo.delta);
  topo.tree->unlockAfterRefresh();

  PathLayout both = named;
  both.device = "sdz";
  both.display = "9 : sdz";
  topo.tree->lockForRefresh();
  // Forgets the messages of the first refresh, so the count below covers this walk alone.
  log.clear();
  topo.walk(SanLayout{{cI1}, {both, unnamed}, {{"L2", "emcpowerb"}}});
  // The walk reports the device first and the display name second, both under the same key. The
  // second report meets the entry of the first, which logs this message once.
  EXPECT_EQ(1u, log.count({"Already existed object is detected in mChangedIoPaths. Key is '"}));
  VQCPointer<VQCSensorIoPath> lPath = topo.tree->getIoPath(pathKey(named).c_str());
  EXPECT_STREQ("sdz", topo.delta->getChangedLogicalPath(lPath).get());
  EXPECT_STREQ("9 : sdz", topo.delta->getChangedScsiOsLun(lPath).get());
  // Both earlier paths are in the layout again, so neither the changed nor the unchanged one may
  // end up as deleted.
  EXPECT_EQ(0u, topo.delta->numberOfDeletedIoPaths());
  topo.tree->applyDelta(*topo.delta);
  topo.tree->unlockAfterRefresh();
  EXPECT_STREQ("9 : sdz", lPath->getLunDisplayName().get());
  EXPECT_TRUE(topo.delta->isEmpty());
}

}  // namespace
