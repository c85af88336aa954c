// The harness itself: a private snmpd comes up on loopback as AgentX master,
// answers the tools, keeps the Collector's community to its subtree, and stops.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "SnmpHarness.h"
#include "TestSupport.h"

namespace {

TEST(SnmpHarness, PrivateMasterAgentStartsServesAndStops) {
  quvtest::TempDir dir;
  quvtest::Snmpd snmpd(dir.path(), ".1.3.6.1.4.1.32473.7.1.1");
  snmpd.start();
  struct stat st;
  ASSERT_EQ(0, ::stat(snmpd.agentxSocket().c_str(), &st));
  EXPECT_TRUE(S_ISSOCK(st.st_mode));

  quvtest::Collector publicReader(snmpd);
  publicReader.setCommunity("public");
  quvtest::SnmpAnswer sys = publicReader.getNext(".1.3.6.1.2.1.1");
  ASSERT_TRUE(sys.ok) << sys.raw;
  EXPECT_EQ(".1.3.6.1.2.1.1.1.0", sys.oid);

  // The Collector's community sees nothing outside the sub-agent's subtree,
  // and with no sub-agent registered nothing inside it either.
  quvtest::Collector collector(snmpd);
  EXPECT_FALSE(collector.get(".1.3.6.1.2.1.1.1.0").ok);
  EXPECT_FALSE(collector.getNext(".1.3.6.1.4.1.32473.7.1.1.100").ok);
  // Nobody else may write it.
  publicReader.setVersion("1");
  quvtest::SnmpAnswer denied = publicReader.set(".1.3.6.1.4.1.32473.7.1.1.100", "00");
  EXPECT_FALSE(denied.ok);

  snmpd.stop();
  EXPECT_FALSE(snmpd.running());
  snmpd.start();
  EXPECT_TRUE(publicReader.get(".1.3.6.1.2.1.1.1.0").ok);
}

}  // namespace
