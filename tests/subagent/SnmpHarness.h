// Real parts for the sub-agent's tests and benchmark: child processes, a private
// snmpd on loopback acting as AgentX master on a unix socket, and the Net-SNMP
// command-line tools playing the Collector.
#ifndef QUV_TEST_SNMPHARNESS_H
#define QUV_TEST_SNMPHARNESS_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace quvtest {

// One child process, its standard output and error appended to a file. The
// destructor ends a child that still runs (SIGTERM, then SIGKILL).
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(ChildProcess const&) = delete;
  ChildProcess& operator=(ChildProcess const&) = delete;

  // argv[0] is the program (searched on PATH); env holds "NAME=value" entries
  // added to the inherited environment (an entry "NAME=" sets it empty, "-NAME"
  // removes it).
  void start(std::vector<std::string> const& argv, std::vector<std::string> const& env, std::string const& outputPath);
  pid_t pid() const { return mPid; }
  bool running();
  // Waits for the end; returns the exit status, 128 + signal when it was
  // killed, or -1 when it is still running after timeoutMs.
  int wait(int timeoutMs);
  // SIGTERM, wait up to timeoutMs, then SIGKILL. Returns the exit status as wait.
  int stop(int timeoutMs = 5000);
  void signal(int sig);
  // The pids of the children started under libfaketime, whose /dev/shm
  // entries are removed when they are reaped.
  std::vector<pid_t> const& faketimePids() const { return mFaketimePids; }

 private:
  pid_t mPid = -1;
  int mStatus = -1;
  bool mFaketime = false;
  std::vector<pid_t> mFaketimePids;
};

struct CommandResult {
  int status = -1;     // exit status of the tool
  std::string output;  // its standard output and error
};

// Runs a command to its end (at most timeoutMs) and returns what it printed.
CommandResult runCommand(std::vector<std::string> const& argv, std::vector<std::string> const& env, int timeoutMs = 20000);

// A free UDP port on 127.0.0.1 at the time of asking.
int freeUdpPort();

// snmpd as AgentX master on 127.0.0.1:port and on unix socket dir/agentx.sock,
// with its own configuration, ignoring the system's (-C), persistent data in
// dir. Communities: "public" reads only the system group; the Collector's
// community may read and write only the sub-agent's subtree (baseOid).
class Snmpd {
 public:
  Snmpd(std::string const& dir, std::string const& baseOid, std::string const& collectorCommunity = "collector");
  ~Snmpd();
  // Starts snmpd and waits until it answers on UDP and listens on the socket.
  void start();
  void stop();
  bool running() { return mProcess.running(); }
  ChildProcess& process() { return mProcess; }
  int port() const { return mPort; }
  std::string const& agentxSocket() const { return mSocket; }
  std::string const& community() const { return mCommunity; }
  std::string target() const { return "127.0.0.1:" + std::to_string(mPort); }
  std::string const& logPath() const { return mLogPath; }
  // A directory holding QuvSubAgent.conf (and, for the benchmark's own agent,
  // any other name given) pointing at the master's socket: the value for
  // SNMPCONFPATH of a sub-agent.
  std::string subAgentConfDir(std::vector<std::string> const& appNames = {"QuvSubAgent"}) const;
  // Environment a sub-agent or a tool needs to find its configuration here.
  std::vector<std::string> subAgentEnv() const;
  std::vector<std::string> toolEnv() const;

 private:
  std::string mDir;
  std::string mBaseOid;
  std::string mCommunity;
  std::string mSocket;
  std::string mLogPath;
  int mPort = 0;
  ChildProcess mProcess;
};

// The Collector: snmpset of a hex octet string and snmpgetnext, numeric OIDs,
// one try with a short time-out. version is "1" or "2c".
struct SnmpAnswer {
  bool ok = false;           // a variable binding came back without error
  std::string oid;           // the OID answered, numeric with a leading dot
  std::string hex;           // octet-string value as lower-case hex, no spaces
  std::string error;         // the tool's error text when not ok
  int errorStatus = -1;      // the SNMP error status the tool reported, -1 none/unknown
  std::string raw;
};

class Collector {
 public:
  Collector(Snmpd const& snmpd, std::string version = "2c") : mSnmpd(snmpd), mVersion(std::move(version)) {}
  void setVersion(std::string const& version) { mVersion = version; }
  void setCommunity(std::string const& community) { mCommunityOverride = community; }
  SnmpAnswer set(std::string const& oid, std::string const& hexValue) const;
  SnmpAnswer setTyped(std::string const& oid, char type, std::string const& value) const;
  // One SET of several varbinds, given as oid, type, value, oid, type, value...
  SnmpAnswer setVarbinds(std::vector<std::string> const& varbinds) const;
  SnmpAnswer getNext(std::string const& oid) const;
  SnmpAnswer get(std::string const& oid) const;

 private:
  SnmpAnswer run(std::string const& tool, std::vector<std::string> const& rest) const;
  Snmpd const& mSnmpd;
  std::string mVersion;
  std::string mCommunityOverride;
};

std::string toHex(std::string const& bytes);
std::string fromHex(std::string const& hex);

}  // namespace quvtest

#endif
