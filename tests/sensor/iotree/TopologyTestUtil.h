// Helpers of the topology tests and benchmarks: makers of nodes and paths
// from numbers, and a small builder that fills the tree (first build) or the
// delta (every later refresh) from a described SAN the way the tree builders
// do, through the hooks of the tree and the delta only.
#ifndef QUV_TEST_TOPOLOGYTESTUTIL_H
#define QUV_TEST_TOPOLOGYTESTUTIL_H

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DataTestUtil.h"
#include "SensorFcAdapter.h"
#include "SensorFcInitiator.h"
#include "SensorFcTarget.h"
#include "SensorIoTree.h"
#include "SensorIoTreeDelta.h"
#include "SensorLogicalIoPath.h"
#include "SensorScsiLun.h"
#include "SensorTreeUserRegistry.h"

namespace quvtest {

typedef std::array<unsigned char, 8> WwnBytes;
WwnBytes wwnBytes(std::uint64_t aValue);

// Node WWNs are the port WWN with the top byte 0x20 in place of 0x21/0x50.
VQCPointer<VQCSensorIoNode> makeAdapter(VQCPointer<VQCSensorDataController> const& acrController, std::uint64_t aPort);
VQCPointer<VQCSensorIoNode> makeInitiator(VQCPointer<VQCSensorDataController> const& acrController,
                                          std::uint64_t aPort);
VQCPointer<VQCSensorFcTarget> makeTarget(VQCPointer<VQCSensorDataController> const& acrController, std::uint64_t aPort);
VQCPointer<VQCSensorScsiLun> makeLun(VQCPointer<VQCSensorDataController> const& acrController,
                                     std::string const& acrLunId);
VQCPointer<VQCSensorIoPath> makePath(VQCPointer<VQCSensorDataController> const& acrController,
                                     VQCPointer<VQCSensorIoNode> const& acrAdapter,
                                     VQCPointer<VQCSensorIoNode> const& acrInitiator,
                                     VQCPointer<VQCSensorIoNode> const& acrTarget,
                                     VQCPointer<VQCSensorIoNode> const& acrScsiLun, std::string const& acrDevice,
                                     std::string const& acrDisplay);

// One path of a described SAN: initiator port, target port, LUN id, the OS
// device (empty: unnamed) and the LUN display name.
struct PathLayout {
  std::uint64_t initiator;
  std::uint64_t target;
  std::string lun;
  std::string device;
  std::string display;
};

struct SanLayout {
  std::vector<std::uint64_t> initiators;  // adapter ports, registered on the first build only
  std::vector<PathLayout> paths;
  std::map<std::string, std::string> pseudoDevices;  // LUN id to pseudo device
};

// The identity text of a described path.
std::string pathKey(PathLayout const& acrPath);

// The tree, its delta and the tree users, filled from SanLayouts.
class Topology {
 public:
  Topology();
  // The first build registers into the tree directly; every later one runs
  // a whole refresh: lockForRefresh, mark, walk, sweep, users told, delta
  // applied, unlockAfterRefresh.
  void build(SanLayout const& acrSan);
  // What a GetData answer does at its end: under the tree lock (retried while
  // a refresh holds the tree) the obsolete objects are dropped.
  void commit();
  // The walk of one refresh into the delta, without telling or applying.
  void walk(SanLayout const& acrSan);

  VQCPointer<VQCSensorDataController> controller;
  VQCPointer<VQCSensorIoTree> tree;
  VQCPointer<VQCSensorIoTreeDelta> delta;
  VQCSensorTreeUserRegistry users;

 private:
  VQCPointer<VQCSensorIoNode> __target(std::uint64_t aPort, bool aFirst);
  VQCPointer<VQCSensorIoNode> __lun(std::string const& acrId, SanLayout const& acrSan, bool aFirst);
  void __path(PathLayout const& acrLayout, VQCPointer<VQCSensorIoNode> const& acrTarget,
              VQCPointer<VQCSensorIoNode> const& acrLun, bool aFirst);
};

}  // namespace quvtest

#endif
