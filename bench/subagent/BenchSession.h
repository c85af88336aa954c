// One Net-SNMP client session of the benchmark: GETNEXT and SET with numeric
// OIDs, synchronous, over v2c.
#ifndef QUV_BENCH_BENCHSESSION_H
#define QUV_BENCH_BENCHSESSION_H

#include <string>
#include <vector>

struct snmp_session;

namespace quvbench {

typedef std::vector<unsigned long> Oid;

struct Reply {
  bool ok = false;
  Oid oid;
  std::string value;  // octet-string bytes
};

class Session {
 public:
  Session(std::string const& peer, std::string const& community);
  ~Session();
  Session(Session const&) = delete;
  Session& operator=(Session const&) = delete;
  Reply getNext(Oid const& name);
  bool set(Oid const& name, std::string const& bytes);

 private:
  void* mSession;
};

}  // namespace quvbench

#endif
