// The sub-agent's request relay, response lists and GETNEXT acknowledge scheme,
// without Net-SNMP: tables of GETNEXT indexes against the answers, the OIDs
// they are given under, the counters and the ack list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SubAgent.h"
#include "SubAgentNapV1Hacker.h"
#include "SubAgentTestHost.h"
#include "TestSupport.h"

namespace {

using quvtest::message;
using quvtest::tagOf;
using quvtest::TestHost;

VQSSnmpOid oidOf(std::vector<unsigned long long> const& tail) {
  VQSSnmpOid o{};
  for (unsigned int i = 0; i < VQCSubAgent::cBaseOidLength; ++i) o.oid[i] = VQCSubAgent::gcBaseOid[i];
  o.length = VQCSubAgent::cBaseOidLength;
  for (auto t : tail) o.oid[o.length++] = t;
  return o;
}

struct Answer {
  int status;
  std::string tag;
  unsigned long long index;  // the index the answer came under
  unsigned int length;
};

Answer getNext(VQCSubAgent& agent, unsigned long long index) {
  VQSSnmpOid oid = oidOf({index});
  VQSSnmpOid next{};
  VQCPointer<VQCBuffer> response;
  unsigned int length = 0;
  int status = agent.handleGetNext(oid, response, length, next);
  Answer a{status, "", 0, length};
  if (status == 0) {
    EXPECT_EQ(next.length, VQCSubAgent::cBaseOidLength + 1u);
    a.index = next.oid[VQCSubAgent::cBaseOidLength];
    if (length != 0) a.tag = tagOf(response);
  }
  return a;
}

int set(VQCSubAgent& agent, VQCPointer<VQCBuffer> request, unsigned long long index = 100) {
  VQSSnmpOid oid = oidOf({index});
  return agent.handleSet(oid, request);
}

std::vector<std::string> tags(VQCSubAgentResponseLists& lists, unsigned int list) {
  std::vector<std::string> out;
  std::vector<VQCPointer<VQCBuffer>> taken;
  while (lists.size(list) != 0) taken.push_back(lists.delist(list));
  for (auto& m : taken) {
    out.push_back(tagOf(m));
    lists.enlist(list, m);
  }
  return out;
}

class SubAgentLogic : public ::testing::Test {
 protected:
  SubAgentLogic() : agent("QuvSubAgent", &host) {}
  void startGetData() { ASSERT_EQ(0, set(agent, message(4, 0, "getdata"))); }
  void fileData(std::vector<std::string> const& units, bool endOfData) {
    for (auto const& u : units) ASSERT_TRUE(host.lists.file(message(4, 23, u), 4));
    if (endOfData) {
      ASSERT_TRUE(host.lists.file(message(4, 24, "EOD"), 4));
    }
  }

  quvtest::LogCapture log;
  TestHost host;
  VQCSubAgent agent;
};

// The fetch of the documented example: two units and the end of data from a
// fresh sub-agent, a lost answer, an empty list and a Collector restart.
TEST_F(SubAgentLogic, ExampleFetchSequence) {
  startGetData();
  fileData({"unit1", "unit2"}, true);
  struct Row {
    unsigned long long asked;
    char const* answer;
    unsigned long long answeredUnder;
    unsigned int prev, ack;
    std::vector<std::string> ackList;
  } const rows[] = {
      {101, "unit1", 102, 101, 102, {"unit1"}},
      {102, "unit2", 103, 102, 103, {"unit2"}},
      {102, "unit2", 103, 102, 103, {"unit2"}},  // resend
      {103, "EOD", 104, 103, 104, {"EOD"}},
      {104, "NA", 105, 104, 105, {"NA"}},        // GetData list empty: Not-Available
      {101, "NA", 102, 101, 102, {"NA"}},        // Collector restart, list still empty
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.asked);
    Answer a = getNext(agent, r.asked);
    ASSERT_EQ(0, a.status);
    EXPECT_EQ(r.answer, a.tag);
    EXPECT_EQ(r.answeredUnder, a.index);
    EXPECT_EQ(r.prev, host.prev);
    EXPECT_EQ(r.ack, host.ack);
    EXPECT_EQ(r.ackList, tags(host.lists, VQSAL_Awk));
  }
  EXPECT_EQ(0u, host.lists.size(VQSAL_GetDataResponse));
}

// A fresh sub-agent: indexes of 100 and below are refused and leave it fresh;
// any index above 100 starts a fetch where the Collector is.
TEST_F(SubAgentLogic, FreshStart) {
  struct Row {
    unsigned long long asked;
    int status;
    unsigned long long answeredUnder;
    unsigned int prev, ack;
  } const rows[] = {
      {100, 2, 0, 0, 0},
      {50, 2, 0, 0, 0},
      {0, 2, 0, 0, 0},
      {101, 0, 102, 101, 102},
      {500, 0, 501, 500, 501},
      {0xFFFFFFFEull, 0, 102, 0xFFFFFFFEu, 102},
      {0xFFFFFFFFull, 0, 102, 0xFFFFFFFFu, 102},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.asked);
    TestHost h;
    VQCSubAgent a("QuvSubAgent", &h);
    ASSERT_EQ(0, set(a, message(4, 0, "getdata")));
    ASSERT_TRUE(h.lists.file(message(4, 23, "unit1"), 4));
    Answer ans = getNext(a, r.asked);
    EXPECT_EQ(r.status, ans.status);
    EXPECT_EQ(r.prev, h.prev);
    EXPECT_EQ(r.ack, h.ack);
    if (r.status == 0) {
      EXPECT_EQ(r.answeredUnder, ans.index);
      EXPECT_EQ("unit1", ans.tag);
      EXPECT_EQ(std::vector<std::string>{"unit1"}, tags(h.lists, VQSAL_Awk));
    } else {
      EXPECT_EQ(1u, h.lists.size(VQSAL_GetDataResponse));
      EXPECT_EQ(0u, h.lists.size(VQSAL_Awk));
    }
  }
  EXPECT_EQ(3u, log.count({"Wrong Oid with index"}));
}

// Every transition out of the state (102, 103) with the ack list holding unit2.
TEST_F(SubAgentLogic, TransitionsFromSequencing) {
  struct Row {
    unsigned long long asked;
    int status;
    char const* answer;
    unsigned long long answeredUnder;
    unsigned int prev, ack;
    std::vector<std::string> ackList;
  } const rows[] = {
      {103, 0, "unit3", 104, 103, 104, {"unit3"}},  // acknowledged: next packet
      {102, 0, "unit2", 103, 102, 103, {"unit2"}},  // lost: resend
      {101, 0, "unit3", 102, 101, 102, {"unit3"}},  // Collector restart
      {104, 2, "", 0, 102, 103, {"unit2"}},
      {50, 2, "", 0, 102, 103, {"unit2"}},
      {100, 2, "", 0, 102, 103, {"unit2"}},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.asked);
    TestHost h;
    VQCSubAgent a("QuvSubAgent", &h);
    ASSERT_EQ(0, set(a, message(4, 0, "getdata")));
    for (auto u : {"unit1", "unit2", "unit3"}) ASSERT_TRUE(h.lists.file(message(4, 23, u), 4));
    ASSERT_EQ("unit1", getNext(a, 101).tag);
    ASSERT_EQ("unit2", getNext(a, 102).tag);
    ASSERT_EQ(102u, h.prev);
    ASSERT_EQ(103u, h.ack);

    Answer ans = getNext(a, r.asked);
    EXPECT_EQ(r.status, ans.status);
    EXPECT_EQ(r.answer, ans.tag);
    if (r.status == 0) {
      EXPECT_EQ(r.answeredUnder, ans.index);
    }
    EXPECT_EQ(r.prev, h.prev);
    EXPECT_EQ(r.ack, h.ack);
    EXPECT_EQ(r.ackList, tags(h.lists, VQSAL_Awk));
  }
}

// Asking with 101 twice starts afresh both times: the rule for 101 is checked
// before the resend rule, so the second 101 takes a new packet, not a resend.
TEST_F(SubAgentLogic, IndexOneHundredOneAlwaysStartsAFreshFetch) {
  startGetData();
  fileData({"unit1", "unit2"}, false);
  EXPECT_EQ("unit1", getNext(agent, 101).tag);
  Answer again = getNext(agent, 101);
  EXPECT_EQ("unit2", again.tag);
  EXPECT_EQ(102u, again.index);
  EXPECT_EQ(std::vector<std::string>{"unit2"}, tags(host.lists, VQSAL_Awk));
}

TEST_F(SubAgentLogic, NotAvailableAdvancesTheSequence) {
  startGetData();
  Answer first = getNext(agent, 101);
  EXPECT_EQ("NA", first.tag);
  EXPECT_EQ(102u, first.index);
  EXPECT_EQ(std::vector<std::string>{"NA"}, tags(host.lists, VQSAL_Awk));
  // The sensor's answer arrives after the Not-Available was handed out; the
  // Collector acknowledges the Not-Available and gets it.
  fileData({"unit1"}, false);
  Answer next = getNext(agent, 102);
  EXPECT_EQ("unit1", next.tag);
  EXPECT_EQ(103u, next.index);
  EXPECT_EQ(std::vector<std::string>{"unit1"}, tags(host.lists, VQSAL_Awk));
}

TEST_F(SubAgentLogic, ResendOfNotAvailable) {
  startGetData();
  fileData({"unit1"}, false);
  EXPECT_EQ("unit1", getNext(agent, 101).tag);
  EXPECT_EQ("NA", getNext(agent, 102).tag);
  Answer resend = getNext(agent, 102);
  EXPECT_EQ("NA", resend.tag);
  EXPECT_EQ(103u, resend.index);
  EXPECT_EQ(std::vector<std::string>{"NA"}, tags(host.lists, VQSAL_Awk));
}

// Without a Not-Available message (never built) an empty list is answered with
// an empty value and the acknowledge state is left alone.
TEST_F(SubAgentLogic, EmptyAnswerIsNeverDereferenced) {
  host.noNotAvailable = true;
  startGetData();
  Answer a = getNext(agent, 101);
  EXPECT_EQ(0, a.status);
  EXPECT_EQ(0u, a.length);
  EXPECT_EQ(102u, a.index);
  EXPECT_EQ(0u, host.prev);
  EXPECT_EQ(0u, host.ack);
  EXPECT_EQ(0u, host.lists.size(VQSAL_Awk));
  ASSERT_EQ(0, set(agent, message(1, 0, "hs")));
  Answer b = getNext(agent, 100);
  EXPECT_EQ(0, b.status);
  EXPECT_EQ(0u, b.length);
}

// Answers to the other request types: index 100 only, the newest response,
// as often as asked, counters untouched.
TEST_F(SubAgentLogic, NonGetDataAnswers) {
  struct Row {
    unsigned char type;
    unsigned int list;
  } const rows[] = {{1, VQSAL_HandShakeResponse},
                    {2, VQSAL_SetLatencyResponse},
                    {3, VQSAL_SetScopeResponse},
                    {5, VQSAL_SetCollectionPeriodResponse}};
  for (auto const& r : rows) {
    SCOPED_TRACE(int(r.type));
    TestHost h;
    VQCSubAgent a("QuvSubAgent", &h);
    h.prev = 102;
    h.ack = 103;
    ASSERT_EQ(0, set(a, message(r.type, 0, "req")));
    Answer empty = getNext(a, 100);
    EXPECT_EQ("NA", empty.tag);
    EXPECT_EQ(101u, empty.index);
    ASSERT_TRUE(h.lists.file(message(r.type, 18, "old"), r.type));
    ASSERT_TRUE(h.lists.file(message(r.type, 18, "new"), r.type));
    for (int i = 0; i < 2; ++i) {
      Answer ans = getNext(a, 100);
      EXPECT_EQ(0, ans.status);
      EXPECT_EQ("new", ans.tag);
      EXPECT_EQ(101u, ans.index);
    }
    EXPECT_EQ(2, getNext(a, 101).status);
    EXPECT_EQ(1u, h.lists.size(r.list));
    EXPECT_EQ(102u, h.prev);
    EXPECT_EQ(103u, h.ack);
    EXPECT_EQ(0u, h.lists.size(VQSAL_Awk));
  }
}

TEST_F(SubAgentLogic, GetNextBeforeAnyRequestAndBadOids) {
  EXPECT_EQ(2, getNext(agent, 100).status);
  EXPECT_EQ(2, getNext(agent, 101).status);
  EXPECT_EQ(1u, log.count({"Unsupported Request"}));
  startGetData();
  struct Row {
    std::vector<unsigned long long> tail;
  } const rows[] = {{{}}, {{101, 1}}, {{1, 2, 3}}};
  for (auto const& r : rows) {
    VQSSnmpOid oid = oidOf(r.tail);
    VQSSnmpOid next{};
    VQCPointer<VQCBuffer> response;
    unsigned int length = 0;
    EXPECT_EQ(2, agent.handleGetNext(oid, response, length, next));
  }
  VQSSnmpOid other = oidOf({101});
  other.oid[6] = 2021;
  VQSSnmpOid next{};
  VQCPointer<VQCBuffer> response;
  unsigned int length = 0;
  EXPECT_EQ(2, agent.handleGetNext(other, response, length, next));
  EXPECT_EQ(0u, host.ack);
}

// Filing by the request type a response answers.
TEST_F(SubAgentLogic, FilingByType) {
  struct Row {
    unsigned char type;
    int list;  // -1: dropped
  } const rows[] = {{1, VQSAL_HandShakeResponse},   {2, VQSAL_SetLatencyResponse}, {3, VQSAL_SetScopeResponse},
                    {4, VQSAL_GetDataResponse},     {5, VQSAL_SetCollectionPeriodResponse},
                    {0, -1}, {6, -1}, {7, -1}, {8, -1}, {255, -1}};
  for (auto const& r : rows) {
    SCOPED_TRACE(int(r.type));
    VQCSubAgentResponseLists lists;
    bool filed = lists.file(message(r.type, 18, "a"), r.type) && lists.file(message(r.type, 18, "b"), r.type);
    EXPECT_EQ(r.list >= 0, filed);
    for (unsigned int l = 0; l < VQSAL_NumberOfLists; ++l) {
      unsigned int expected = 0;
      if (int(l) == r.list) expected = (l == VQSAL_GetDataResponse) ? 2 : 1;
      EXPECT_EQ(expected, lists.size(l)) << "list " << l;
    }
    if (r.list >= 0) {
      EXPECT_EQ(r.list == VQSAL_GetDataResponse ? "a" : "b", tagOf(lists.front(r.list)));
    }
  }
  EXPECT_EQ(1u, log.count({"HandShake Queue not empty, so removing the existing one"}));
  EXPECT_EQ(5u, log.count({"Unknown Type in the response message, ignoring"}));
}

TEST_F(SubAgentLogic, GetDataListKeepsTheNewest8192) {
  VQCSubAgentResponseLists lists;
  for (unsigned int i = 0; i < 8193; ++i) ASSERT_TRUE(lists.file(message(4, 23, std::to_string(i)), 4));
  EXPECT_EQ(8192u, lists.size(VQSAL_GetDataResponse));
  EXPECT_EQ("1", tagOf(lists.front(VQSAL_GetDataResponse)));
  EXPECT_EQ(1u, log.count({"Limit on GetDataQueue reached 8192"}));
  ASSERT_TRUE(lists.file(message(4, 24, "EOD"), 4));
  EXPECT_EQ(8192u, lists.size(VQSAL_GetDataResponse));
  EXPECT_EQ("2", tagOf(lists.front(VQSAL_GetDataResponse)));
}

// The SET path: what is forwarded, which lists are emptied, which errors.
TEST_F(SubAgentLogic, SetPath) {
  for (unsigned char t : {1, 2, 3, 5}) ASSERT_TRUE(host.lists.file(message(t, 18, "old"), t));
  fileData({"unit1"}, true);

  ASSERT_EQ(0, set(agent, message(1, 0, "hs")));
  EXPECT_EQ(1, agent.getRequestType());
  EXPECT_EQ(0u, host.lists.size(VQSAL_HandShakeResponse));
  EXPECT_EQ(1u, host.lists.size(VQSAL_SetLatencyResponse));
  ASSERT_EQ(1u, host.written.size());
  VQCPointer<VQCBuffer> sent = message(1, 0, "hs");
  EXPECT_EQ(std::string(reinterpret_cast<char const*>(static_cast<unsigned char const*>(*sent)), sent->getLength()),
            host.written[0]);

  // GetData drops only a trailing end of data.
  ASSERT_EQ(0, set(agent, message(4, 0, "gd")));
  EXPECT_EQ(std::vector<std::string>{"unit1"}, tags(host.lists, VQSAL_GetDataResponse));
  ASSERT_EQ(0, set(agent, message(4, 0, "gd")));
  EXPECT_EQ(std::vector<std::string>{"unit1"}, tags(host.lists, VQSAL_GetDataResponse));
  EXPECT_EQ(1u, log.count({"Removed the EOD message from the response list"}));
  EXPECT_EQ(3u, host.written.size());

  // Not relayed: badValue, nothing written, nothing changed.
  for (unsigned char t : {0, 6, 7, 8, 200}) {
    EXPECT_EQ(3, set(agent, message(t, 0, "x"))) << int(t);
  }
  EXPECT_EQ(4, agent.getRequestType());
  EXPECT_EQ(3u, host.written.size());

  // Version other than 1, and bytes that are no message: accepted, dropped.
  VQCPointer<VQCBuffer> v2 = message(1, 0, "v2");
  static_cast<unsigned char*>(*v2)[6] = 2;
  EXPECT_EQ(0, set(agent, v2));
  EXPECT_EQ(1u, log.count({"Incompatible Nap Version in Message Received"}));
  EXPECT_EQ(3u, host.written.size());

  // Wrong index or OID: noSuchName.
  EXPECT_EQ(2, set(agent, message(1, 0, "hs"), 99));
  EXPECT_EQ(2, set(agent, message(1, 0, "hs"), 101));
  EXPECT_EQ(3u, host.written.size());
  EXPECT_EQ(4, agent.getRequestType());
  EXPECT_EQ(1u, host.lists.size(VQSAL_SetLatencyResponse));
}

// quv-sa restarted (kill -9) while the sensor still held the rest of the
// answer to GetData #7: the new sub-agent files it as it comes, around the
// Collector's next GetData (#8). The walk of #8 gives the leftover unit of #7
// (it carries its number) and #8's own answer up to #8's end of data; #7's end
// of data never ends it, whether it came before the SET (the trailing one is
// dropped) or after it (dropped on filing).
TEST(SubAgentLeftovers, AnEarlierEndOfDataNeverEndsTheWalkOfTheNextGetData) {
  struct Row {
    char const* name;
    bool endOfDataBeforeSet;
    char const* line;
  } const rows[] = {
      {"before the SET", true, "Removed the EOD message from the response list"},
      {"after the SET", false, "Dropped the end of data of GetData request 7: the current GetData request is 8"},
  };
  for (auto const& r : rows) {
    SCOPED_TRACE(r.name);
    quvtest::LogCapture log;
    TestHost host;
    VQCSubAgent agent("QuvSubAgent", &host);
    ASSERT_TRUE(host.lists.file(quvtest::numbered(4, 23, 7, "u2"), 4));
    if (r.endOfDataBeforeSet) {
      ASSERT_TRUE(host.lists.file(quvtest::numbered(4, 24, 7, "EOD"), 4));
    }
    ASSERT_EQ(0, set(agent, quvtest::numbered(4, 0, 8, "getdata")));
    if (!r.endOfDataBeforeSet) {
      ASSERT_TRUE(host.lists.file(quvtest::numbered(4, 24, 7, "EOD"), 4));
    }
    ASSERT_TRUE(host.lists.file(quvtest::numbered(4, 23, 8, "v1"), 4));
    ASSERT_TRUE(host.lists.file(quvtest::numbered(4, 24, 8, "EOD"), 4));

    std::vector<std::pair<std::string, unsigned int>> walk;
    for (unsigned long long index = 101;;) {
      VQSSnmpOid oid = oidOf({index});
      VQSSnmpOid next{};
      VQCPointer<VQCBuffer> response;
      unsigned int length = 0;
      ASSERT_EQ(0, agent.handleGetNext(oid, response, length, next));
      unsigned int number = 0;
      ASSERT_TRUE(VQCSubAgentNapV1Hacker::getRequestNumber(response, number));
      walk.emplace_back(tagOf(response), number);
      if (VQCSubAgentNapV1Hacker::getResponseType(response) != VQCSubAgentNapV1Hacker::cEndOfData) {
        index = next.oid[VQCSubAgent::cBaseOidLength];
        continue;
      }
      break;
    }
    std::vector<std::pair<std::string, unsigned int>> const expected = {{"u2", 7}, {"v1", 8}, {"EOD", 8}};
    EXPECT_EQ(expected, walk);
    EXPECT_EQ(0u, host.lists.size(VQSAL_GetDataResponse));
    EXPECT_EQ(1u, log.count({r.line}));
  }
}

// A request that the request channel did not take (the sensor left the slot
// full, or the segment was gone) fails the SET with genErr: the Collector
// never takes an undelivered request for done.
TEST_F(SubAgentLogic, ARequestThatDidNotReachTheSensorFailsTheSet) {
  struct Row {
    char const* name;
    std::function<void()> fail;
  } const rows[] = {
      {"slot stayed full", [] { throw VQCTimeOutEx("stayed full", 110); }},
      {"segment gone", [] { throw VQCWriteFailedEx("Nothing written", 329); }},
  };
  for (Row const& r : rows) {
    SCOPED_TRACE(r.name);
    host.failWrite = r.fail;
    EXPECT_EQ(VQSS_GenErr, set(agent, message(1, 0, "hs")));
    EXPECT_EQ(VQSS_GenErr, set(agent, message(4, 0, "gd")));
    host.failWrite = nullptr;
    EXPECT_EQ(VQSS_NoError, set(agent, message(1, 0, "hs")));
  }
  EXPECT_EQ(4u, log.count({"The request did not reach the sensor"}));
}

// A request larger than the request segment, or too short for a message
// header, is refused with badValue before anything is read or written.
// A SET and a GETNEXT trace the OID they were asked with, one sub-identifier
// a line, and then the index.
TEST_F(SubAgentLogic, RequestOidsAreTraced) {
  std::vector<std::string> const expected = {"Got Oid:", "1.", "3.", "6.", "1.", "4.", "1.", "32473.", "7.", "1.",
                                             "1.", "100.", "Checking the oid", "Index Oid :", "100"};
  for (std::string const method : {"handleSet", "handleGetNext"}) {
    SCOPED_TRACE(method);
    log.clear();
    if (method == "handleSet") {
      ASSERT_EQ(0, set(agent, message(1, 0, "hs")));
    } else {
      ASSERT_EQ(0, getNext(agent, 100).status);
    }
    // The text of a line follows its date, time, pid:tid, tag, method and
    // file:line.
    std::vector<std::string> texts;
    for (auto const& line : log.matching({" " + method + " backend/subagent/SubAgent:"})) {
      size_t at = 0;
      for (int field = 0; field < 6 && at != std::string::npos; ++field) at = line.find(' ', at + 1);
      texts.push_back(at == std::string::npos ? "" : line.substr(at + 1));
    }
    EXPECT_EQ(expected, texts);
  }
}

TEST_F(SubAgentLogic, RequestSizeBounds) {
  struct Row {
    unsigned int length;
    int status;
  } const rows[] = {{0, 3}, {1, 3}, {11, 3}, {32, 3}, {33, 0}, {1200, 0}, {2048, 0}, {2049, 3}, {65000, 3}};
  size_t forwarded = 0;
  for (auto const& r : rows) {
    SCOPED_TRACE(r.length);
    VQCPointer<VQCBuffer> m = message(1, 0, "", r.length);
    if (r.length < m->getLength()) m->setLength(r.length);
    EXPECT_EQ(r.status, set(agent, m));
    if (r.status == 0) ++forwarded;
    EXPECT_EQ(forwarded, host.written.size());
    if (r.status == 0) {
      EXPECT_EQ(r.length, host.written.back().size());
    }
  }
}

// Bytes 8 and 10 of a message; 0 for a message too short to hold them or for
// none. Each reading is traced on entry and exit.
TEST(SubAgentNapV1Hacker, TypeBytes) {
  quvtest::LogCapture log;
  EXPECT_EQ(4, VQCSubAgentNapV1Hacker::getRequestType(message(4, 23, "unit")));
  EXPECT_EQ(23, VQCSubAgentNapV1Hacker::getResponseType(message(4, 23, "unit")));
  VQCPointer<VQCBuffer> nine(new VQCBuffer(9, 0));
  static_cast<unsigned char*>(*nine)[8] = 5;
  EXPECT_EQ(5, VQCSubAgentNapV1Hacker::getRequestType(nine));
  EXPECT_EQ(0, VQCSubAgentNapV1Hacker::getResponseType(nine));
  EXPECT_EQ(0, VQCSubAgentNapV1Hacker::getRequestType(VQCPointer<VQCBuffer>()));
  unsigned int number = 5;
  EXPECT_TRUE(VQCSubAgentNapV1Hacker::getRequestNumber(quvtest::numbered(4, 23, 0x01020304u, "unit"), number));
  EXPECT_EQ(0x01020304u, number);
  VQCPointer<VQCBuffer> fifteen(new VQCBuffer(15, 0));
  EXPECT_FALSE(VQCSubAgentNapV1Hacker::getRequestNumber(fifteen, number));
  EXPECT_FALSE(VQCSubAgentNapV1Hacker::getRequestNumber(VQCPointer<VQCBuffer>(), number));
  EXPECT_EQ(0x01020304u, number);
  struct Row {
    char const* method;
    size_t calls;
  } const rows[] = {{" getRequestType ", 3}, {" getResponseType ", 2}};
  for (auto const& r : rows) {
    EXPECT_EQ(r.calls, log.count({"-T-", r.method, "backend/subagent/SubAgentNapV1Hacker:", "Entered"})) << r.method;
    EXPECT_EQ(r.calls, log.count({"-T-", r.method, "backend/subagent/SubAgentNapV1Hacker:", "Left"})) << r.method;
  }
}

TEST(SubAgentIndex, IncrementAndAppend) {
  struct Row {
    unsigned long long in, out;
  } const rows[] = {{100, 101}, {101, 102}, {0xFFFFFFFDull, 0xFFFFFFFEull}, {0xFFFFFFFEull, 102}, {0xFFFFFFFFull, 102}};
  for (auto const& r : rows) {
    VQSSnmpOid o{};
    o.length = 1;
    o.oid[0] = r.in;
    VQCSubAgent::sIncrementIndex(o);
    EXPECT_EQ(r.out, o.oid[0]);
  }
  VQSSnmpOid empty{};
  VQCSubAgent::sIncrementIndex(empty);
  EXPECT_EQ(1u, empty.length);
  EXPECT_EQ(1u, empty.oid[0]);

  VQSSnmpOid base = oidOf({});
  VQSSnmpOid index{};
  index.length = 1;
  index.oid[0] = 102;
  VQSSnmpOid result{};
  VQCSubAgent::sAppendIndexToOid(index, base, result);
  ASSERT_EQ(11u, result.length);
  EXPECT_EQ(32473u, result.oid[6]);
  EXPECT_EQ(102u, result.oid[10]);
}

}  // namespace
