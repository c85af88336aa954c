/*
 * Starts and reaps child processes, runs a private snmpd as one of them, and turns the printed
 * output of the Net-SNMP tools into structured answers. ChildProcess owns one pid at a time, and
 * its wait does the reaping that running, stop and the destructor depend on. Snmpd writes its
 * configuration, starts the daemon and probes it through a Collector before start returns. A
 * Collector call becomes a tool's argument list, goes through runCommand, and the text that comes
 * back is parsed into an SnmpAnswer. Snmpd::start has to succeed before a Collector is used, since
 * the port is chosen there.
 */
#include "SnmpHarness.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quvtest {

ChildProcess::~ChildProcess() {
  if (mPid > 0) stop(3000);
}

// The object can be started again once wait or stop has reaped the previous child. A program that
// cannot be executed does not throw here; it shows up later as exit status 127.
void ChildProcess::start(std::vector<std::string> const& argv, std::vector<std::string> const& env,
                         std::string const& outputPath) {
  if (mPid > 0) throw std::runtime_error("child already started");
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) envStrings.emplace_back(*e);
  for (auto const& add : env) {
    bool remove = !add.empty() && add[0] == '-';
    std::string name = remove ? add.substr(1) : add.substr(0, add.find('='));
    // An added entry replaces the inherited one instead of standing beside it. The "=" is part of
    // the comparison, so "MIBS=" drops an inherited "MIBS=ALL" but leaves "MIBSX=1" and
    // "MIBDIRS=..." alone.
    for (auto it = envStrings.begin(); it != envStrings.end();) {
      if (it->compare(0, name.size() + 1, name + "=") == 0) it = envStrings.erase(it);
      else ++it;
    }
    if (!remove) envStrings.push_back(add);
  }
  // Judged on the finished environment, so an LD_PRELOAD inherited from the test's own process
  // counts as well as an added one.
  mFaketime = false;
  for (auto const& s : envStrings)
    if (s.compare(0, 11, "LD_PRELOAD=") == 0 && s.find("libfaketime") != std::string::npos) mFaketime = true;
  // These pointers refer into envStrings and argv, which must stay unchanged until the exec.
  std::vector<char*> envp;
  for (auto& s : envStrings) envp.push_back(const_cast<char*>(s.c_str()));
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (auto const& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Appending keeps the output of earlier starts in the same file. Close-on-exec applies to this
  // descriptor but not to the copies dup2 makes, so the program keeps just 1 and 2.
  int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("cannot open " + outputPath);
  pid_t pid = fork();
  if (pid < 0) {
    ::close(out);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // In its own process group the child is spared a Ctrl-C typed at the test's terminal.
    setpgid(0, 0);
    // A test that dies leaves no daemon behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int devnull = ::open("/dev/null", O_RDONLY);
    if (devnull >= 0) dup2(devnull, 0);
    dup2(out, 1);
    dup2(out, 2);
    // A blocked-signal mask survives exec; without clearing it, a SIGTERM blocked in the parent
    // would stay pending in the child and stop would have to wait for SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvpe(args[0], args.data(), envp.data());
    // Leaves without running the parent's exit handlers or flushing its copied stdio buffers a
    // second time.
    _exit(127);
  }
  ::close(out);
  mPid = pid;
  mStatus = -1;
  if (mFaketime) mFaketimePids.push_back(pid);
}

// A poll with a side effect: if the child has ended, this call reaps it and keeps its status for a
// later wait or stop.
bool ChildProcess::running() { return mPid > 0 && wait(0) == -1; }

int ChildProcess::wait(int timeoutMs) {
  if (mPid <= 0) return mStatus;
  int result = -1;
  waitFor(
      [&] {
        int status = 0;
        pid_t r = waitpid(mPid, &status, WNOHANG);
        if (r == mPid) {
          // A child ended by SIGTERM (15) gives 143.
          result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        }
        if (r < 0) {
          // waitpid itself failed, for instance because the child was already reaped elsewhere; -2
          // keeps this apart from -1, still running.
          result = -2;
          return true;
        }
        return false;
      },
      timeoutMs);
  // The clean-up needs the pid, so it comes before the reset. Forgetting the pid afterwards keeps
  // signal from hitting an unrelated process that was given the same number.
  if (result != -1) {
    if (mFaketime) removeFaketimeLeftovers(mPid);
    mStatus = result;
    mPid = -1;
  }
  return result;
}

void ChildProcess::signal(int sig) {
  if (mPid > 0) ::kill(mPid, sig);
}

// May take timeoutMs plus five seconds, and returns -1 if the child has not been reaped even then.
int ChildProcess::stop(int timeoutMs) {
  if (mPid <= 0) return mStatus;
  signal(SIGTERM);
  int status = wait(timeoutMs);
  if (status == -1) {
    signal(SIGKILL);
    status = wait(5000);
  }
  return status;
}

// Output goes to a temporary file, not a pipe, so a talkative command cannot block on a full pipe
// while the parent waits. On a time-out the status is the one stop returns, such as 143.
CommandResult runCommand(std::vector<std::string> const& argv, std::vector<std::string> const& env, int timeoutMs) {
  char tmpl[] = "/tmp/quvcmd.XXXXXX";
  int fd = mkstemp(tmpl);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  CommandResult result;
  {
    ChildProcess child;
    child.start(argv, env, tmpl);
    result.status = child.wait(timeoutMs);
    if (result.status == -1) result.status = child.stop(1000);
  }
  std::ifstream in(tmpl);
  std::stringstream ss;
  ss << in.rdbuf();
  result.output = ss.str();
  ::unlink(tmpl);
  return result;
}

// Binding to port 0 lets the kernel choose. The port is released before returning, so another
// process can take it; Snmpd::start copes by trying again with a new one.
int freeUdpPort() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) throw std::runtime_error("socket failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(s);
    throw std::runtime_error("bind failed");
  }
  socklen_t len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

namespace {
void writeFile(std::string const& path, std::string const& text) {
  std::ofstream out(path, std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + path);
}
}  // namespace

// The directory dir must already exist, as mkdir creates one level. Its results are ignored, so
// subdirectories left from an earlier run are reused.
Snmpd::Snmpd(std::string const& dir, std::string const& baseOid, std::string const& collectorCommunity)
    : mDir(dir), mBaseOid(baseOid), mCommunity(collectorCommunity), mSocket(dir + "/agentx.sock"),
      mLogPath(dir + "/snmpd.log") {
  ::mkdir((dir + "/snmpd-persist").c_str(), 0700);
  ::mkdir((dir + "/snmpd-conf").c_str(), 0700);
  ::mkdir((dir + "/tools-conf").c_str(), 0700);
}

Snmpd::~Snmpd() { stop(); }

void Snmpd::start() {
  for (int attempt = 0; attempt < 5; ++attempt) {
    mPort = freeUdpPort();
    std::string const conf = mDir + "/snmpd-conf/snmpd.conf";
    writeFile(conf,
              "[snmp] persistentDir " + mDir + "/snmpd-persist\n"
              "master agentx\n"
              "agentXSocket unix:" + mSocket + "\n"
              "agentXPerms 0600 0700\n"
              "agentXTimeout 5\n"
              "view systemonly included .1.3.6.1.2.1.1\n"
              "rocommunity public 127.0.0.1 -V systemonly\n"
              "rwcommunity " + mCommunity + " 127.0.0.1 " + mBaseOid + "\n");
    ::unlink(mSocket.c_str());
    // With -f snmpd stays in the foreground, so the pid held by mProcess is the daemon's own. -Lo
    // sends its log to standard output and thus to mLogPath.
    mProcess.start({"snmpd", "-f", "-Lo", "-C", "-c", conf, "-p", mDir + "/snmpd.pid", "udp:" + target()},
                   {"SNMP_PERSISTENT_DIR=" + mDir + "/snmpd-persist", "SNMPCONFPATH=" + mDir + "/snmpd-conf", "MIBS=",
                    "MIBDIRS=/nonexistent"},
                   mLogPath);
    bool up = waitFor(
        [&] {
          // A dead snmpd ends the waiting at once rather than after 15 seconds, which is why
          // running is asked again below.
          if (!mProcess.running()) return true;
          struct stat st;
          if (::stat(mSocket.c_str(), &st) != 0) return false;
          Collector probe(*this);
          // The Collector's community is confined to mBaseOid and could not read this system-group
          // object.
          probe.setCommunity("public");
          return probe.get(".1.3.6.1.2.1.1.1.0").ok;
        },
        15000);
    if (up && mProcess.running()) return;
    mProcess.stop(2000);  // most likely the port was taken meanwhile: try another
  }
  throw std::runtime_error("snmpd did not start; see " + mLogPath);
}

void Snmpd::stop() { mProcess.stop(5000); }

// Net-SNMP reads a file named after the application, hence one per name. The files are rewritten
// on each call.
std::string Snmpd::subAgentConfDir(std::vector<std::string> const& appNames) const {
  std::string const dir = mDir + "/subagent-conf";
  ::mkdir(dir.c_str(), 0700);
  for (auto const& name : appNames)
    writeFile(dir + "/" + name + ".conf", "agentXSocket unix:" + mSocket + "\nagentxPingInterval 1\n");
  return dir;
}

std::vector<std::string> Snmpd::subAgentEnv() const {
  return {"SNMPCONFPATH=" + subAgentConfDir(), "SNMP_PERSISTENT_DIR=" + mDir + "/subagent-persist", "MIBS=",
          "MIBDIRS=/nonexistent"};
}

// The tools get a configuration directory in which nothing is written here, so a user's own
// snmp.conf does not alter their output. Empty MIBS loads no MIB modules.
std::vector<std::string> Snmpd::toolEnv() const {
  return {"SNMPCONFPATH=" + mDir + "/tools-conf", "SNMP_PERSISTENT_DIR=" + mDir + "/tools-persist", "MIBS=",
          "MIBDIRS=/nonexistent"};
}

std::string toHex(std::string const& bytes) {
  static char const digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a negative char would give a negative index into digits.
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// "0c00" gives the two bytes 0x0c and 0x00. An odd last digit is dropped, and a pair that does not
// start as a hex number makes stoi throw.
std::string fromHex(std::string const& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

namespace {
// The error status named in a tool's report ("Reason: noSuchName ...").
int sErrorStatusOf(std::string const& text) {
  static struct {
    char const* name;
    int status;
  } const table[] = {{"tooBig", 1},         {"noSuchName", 2},       {"badValue", 3},        {"readOnly", 4},
                     {"genErr", 5},         {"noAccess", 6},         {"wrongType", 7},       {"wrongLength", 8},
                     {"wrongEncoding", 9},  {"wrongValue", 10},      {"noCreation", 11},     {"inconsistentValue", 12},
                     {"resourceUnavailable", 13}, {"commitFailed", 14}, {"undoFailed", 15}, {"authorizationError", 16},
                     {"notWritable", 17},   {"inconsistentName", 18}};
  auto pos = text.find("Reason: ");
  if (pos == std::string::npos) return -1;
  std::string reason = text.substr(pos + 8);
  if (!reason.empty() && reason[0] == '(') reason = reason.substr(1);  // v1: "Reason: (noSuchName) ..."
  // No name in the table is a prefix of another, so the order of the entries does not matter.
  for (auto const& e : table)
    if (reason.compare(0, std::strlen(e.name), e.name) == 0) return e.status;
  return -1;
}
}  // namespace

SnmpAnswer Collector::run(std::string const& tool, std::vector<std::string> const& rest) const {
  // With -r 0 the request is sent once, so a SET is not repeated after a time-out. The tool's 5
  // seconds end well before runCommand's 20.
  std::vector<std::string> argv = {tool, "-v", mVersion, "-c",
                                   mCommunityOverride.empty() ? mSnmpd.community() : mCommunityOverride,
                                   "-t", "5", "-r", "0", "-On", "-Ox", "-Oe", mSnmpd.target()};
  argv.insert(argv.end(), rest.begin(), rest.end());
  CommandResult r = runCommand(argv, mSnmpd.toolEnv());
  SnmpAnswer answer;
  answer.raw = r.output;
  std::string const& out = r.output;
  // A good answer: ".1.3.6... = Hex-STRING: 0C 00 ..." possibly wrapped, or
  // '= ""' for an empty string, or another type for other objects.
  auto eq = out.find(" = ");
  // The exit status is not enough: under 2c a missing object is reported as a value, "No Such
  // ...", with status 0.
  bool failed = r.status != 0 || out.find("Error in packet") != std::string::npos ||
                out.find("No Such") != std::string::npos || out.find("No more variables") != std::string::npos ||
                eq == std::string::npos || out[0] != '.';
  if (failed) {
    answer.error = out;
    answer.errorStatus = sErrorStatusOf(out);
    return answer;
  }
  answer.ok = true;
  answer.oid = out.substr(0, eq);
  std::string value = out.substr(eq + 3);
  auto colon = value.find(": ");
  if (value.compare(0, 11, "Hex-STRING:") == 0 && colon != std::string::npos) {
    // Keeping just the hex digits removes spaces and line wraps: "0C 00" becomes "0c00".
    for (char c : value.substr(colon + 2))
      if (std::isxdigit(static_cast<unsigned char>(c))) answer.hex += static_cast<char>(std::tolower(c));
  } else if (value.compare(0, 2, "\"\"") == 0) {
    answer.hex.clear();
  } else {
    answer.hex = value;  // not an octet string: kept as printed
  }
  return answer;
}

SnmpAnswer Collector::set(std::string const& oid, std::string const& hexValue) const {
  return run("snmpset", {oid, "x", hexValue.empty() ? std::string("\"\"") : hexValue});
}

SnmpAnswer Collector::setTyped(std::string const& oid, char type, std::string const& value) const {
  return run("snmpset", {oid, std::string(1, type), value});
}

SnmpAnswer Collector::setVarbinds(std::vector<std::string> const& varbinds) const { return run("snmpset", varbinds); }

SnmpAnswer Collector::getNext(std::string const& oid) const { return run("snmpgetnext", {oid}); }

SnmpAnswer Collector::get(std::string const& oid) const { return run("snmpget", {oid}); }

}  // namespace quvtest
