/*
 * Each request is built as a fresh PDU, sent, and waited for until its answer or the timeout, then
 * reduced to plain C++ values, so callers never touch Net-SNMP types. A session that cannot be
 * opened throws, while a failed request only shows in Reply::ok or the returned bool. The
 * benchmark settings at the end decide how such requests are timed and summarised.
 */
#include "BenchSession.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <algorithm>
#include <stdexcept>

namespace quvbench {

Session::Session(std::string const& peer, std::string const& community) : mSession(nullptr) {
  static bool sInited = false;
  if (!sInited) {
    init_snmp("quvbench");
    sInited = true;
  }
  netsnmp_session lSession;
  snmp_sess_init(&lSession);
  // The casts only fit the C fields: snmp_sess_open copies both strings, so they need to live no
  // longer than that call.
  lSession.peername = const_cast<char*>(peer.c_str());
  lSession.version = SNMP_VERSION_2c;
  lSession.community = reinterpret_cast<u_char*>(const_cast<char*>(community.c_str()));
  lSession.community_len = community.size();
  // In microseconds, so 5 s; without retries, a lost answer fails the request instead of being
  // sent again.
  lSession.timeout = 5 * 1000000L;
  lSession.retries = 0;
  mSession = snmp_sess_open(&lSession);
  if (mSession == nullptr) throw std::runtime_error("snmp_sess_open failed");
}

Session::~Session() {
  if (mSession) snmp_sess_close(mSession);
}

Reply Session::getNext(Oid const& name) {
  Reply reply;
  netsnmp_pdu* lpPdu = snmp_pdu_create(SNMP_MSG_GETNEXT);
  std::vector<oid> lName(name.begin(), name.end());
  snmp_add_null_var(lpPdu, lName.data(), lName.size());
  netsnmp_pdu* lpResponse = nullptr;
  // The library releases lpPdu whether or not this succeeds; only the response is freed here.
  int lStatus = snmp_sess_synch_response(mSession, lpPdu, &lpResponse);
  if (lStatus == STAT_SUCCESS && lpResponse && lpResponse->errstat == SNMP_ERR_NOERROR && lpResponse->variables) {
    netsnmp_variable_list* v = lpResponse->variables;
    // In v2c these exceptions arrive as variable types while errstat still says no error.
    if (v->type != SNMP_ENDOFMIBVIEW && v->type != SNMP_NOSUCHOBJECT && v->type != SNMP_NOSUCHINSTANCE) {
      reply.ok = true;
      reply.oid.assign(v->name, v->name + v->name_length);
      // Other types keep only their length: a 4-byte value becomes four zero bytes.
      if (v->type == ASN_OCTET_STR) reply.value.assign(reinterpret_cast<char const*>(v->val.string), v->val_len);
      else reply.value.assign(v->val_len, '\0');
    }
  }
  if (lpResponse) snmp_free_pdu(lpResponse);
  return reply;
}

bool Session::set(Oid const& name, std::string const& bytes) {
  netsnmp_pdu* lpPdu = snmp_pdu_create(SNMP_MSG_SET);
  std::vector<oid> lName(name.begin(), name.end());
  snmp_pdu_add_variable(lpPdu, lName.data(), lName.size(), ASN_OCTET_STR,
                        reinterpret_cast<u_char const*>(bytes.data()), bytes.size());
  netsnmp_pdu* lpResponse = nullptr;
  int lStatus = snmp_sess_synch_response(mSession, lpPdu, &lpResponse);
  bool ok = lStatus == STAT_SUCCESS && lpResponse && lpResponse->errstat == SNMP_ERR_NOERROR;
  if (lpResponse) snmp_free_pdu(lpResponse);
  return ok;
}

void runInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& arReporter) {
  std::vector<char*> lArgs(argv, argv + argc);
  std::string lInterleave = "--benchmark_enable_random_interleaving=true";
  // Placed after the program name and before the caller's flags, so argc must be at least 1.
  lArgs.insert(lArgs.begin() + 1, &lInterleave[0]);
  int lCount = static_cast<int>(lArgs.size());
  benchmark::Initialize(&lCount, lArgs.data());
  benchmark::RunSpecifiedBenchmarks(&arReporter);
}

}  // namespace quvbench

// Wall time counts because the client mostly sleeps awaiting answers.
void quvbench::repeatedWithRange(benchmark::internal::Benchmark* apBenchmark) {
  apBenchmark->MinTime(2.0)
      ->UseRealTime()
      ->Repetitions(9)
      ->DisplayAggregatesOnly(true)
      ->ComputeStatistics("min", [](std::vector<double> const& v) { return *std::min_element(v.begin(), v.end()); })
      ->ComputeStatistics("max", [](std::vector<double> const& v) { return *std::max_element(v.begin(), v.end()); });
}
