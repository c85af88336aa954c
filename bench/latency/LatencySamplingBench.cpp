// The sensor's once-a-second sampling pass, in one run:
//  - on the machine's /proc/diskstats, every device of the file sampled:
//    BM_SamplingPassProc against BM_RawReadProc (open, read to the end,
//    close), where the kernel's generation of the text dominates;
//  - on a synthetic diskstats file of 4096 devices in a tmpfs, whose counters
//    advance every pass so that each histogram takes a real sample:
//    BM_SamplingPassSynthetic against BM_RawReadSynthetic and
//    BM_FgetsSscanfSynthetic (fgets with sscanf of the scan format and a map
//    lookup per line, the parse the sensor's scanner replaces) and
//    BM_FromCharsSynthetic (the least a parser can do for the same update:
//    one read of the file, std::from_chars per field, a hash lookup, and
//    the deltas of the six counters into the device's histogram).
// Counters report the cost per device. The argument is the log code: 0x7F is
// the framework's default (no trace lines), 255 the sensor's own default
// (every trace line written to a log file in the same tmpfs).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Log.h"
#include "SensorDeviceHash.h"
#include "SensorDiskstatsParser.h"
#include "SensorSampleLunLatency.h"

namespace {

constexpr int cSyntheticDevices = 4096;
constexpr int cVersions = 16;

std::string gDir;

void rawRead(char const* path) {
  static char buffer[64 * 1024];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
  close(fd);
  benchmark::ClobberMemory();
}

std::vector<std::string> deviceNames(char const* path) {
  std::vector<std::string> names;
  FILE* file = fopen(path, "r");
  char line[512], name[256];
  while (file != nullptr && fgets(line, sizeof line, file) != nullptr) {
    if (sscanf(line, "%*d%*d%255s", name) == 1) names.push_back(name);
  }
  if (file != nullptr) fclose(file);
  return names;
}

// The parser with an entry and a histogram for every device of the file.
struct Sampler {
  VQCSensorDiskstatsParser parser;
  VQCSensorDeviceLatencyMap histograms;

  Sampler(char const* path, std::vector<std::string> const& names) : parser(false, path) {
    for (std::string const& name : names) {
      uint64_t hash = VQHashDeviceName(name.data(), name.size(), gcDiskstatsNameHashStart);
      parser.addDevice(hash);
      histograms.set(hash, VQCPointer<VQCSensorSampleLunLatency>(new VQCSensorSampleLunLatency(VQST_PowerOfTwo, 0, 250)));
    }
  }
  void pass() { parser.readData(); parser.getData(histograms, 1000000); }
  void reseed() {
    for (auto& entry : histograms) entry.second->invalidateCounters();
  }
};

void setLogCode(benchmark::State const& state) {
  LogSetCode(static_cast<unsigned int>(state.range(0)));
  LogSetFile((gDir + "/bench.log").c_str());
}

void BM_RawReadProc(benchmark::State& state) {
  for (auto _ : state) rawRead("/proc/diskstats");
}
BENCHMARK(BM_RawReadProc);

void BM_SamplingPassProc(benchmark::State& state) {
  setLogCode(state);
  std::vector<std::string> names = deviceNames("/proc/diskstats");
  Sampler sampler("/proc/diskstats", names);
  for (auto _ : state) sampler.pass();
  state.counters["devices"] = static_cast<double>(names.size());
  LogSetCode(gcDefaultLogCode);
}
BENCHMARK(BM_SamplingPassProc)->Arg(0x7F)->Arg(255);

// Version v of the synthetic file: every counter advanced v times.
std::string syntheticVersion(int v) {
  std::string text;
  char line[256];
  for (int d = 0; d < cSyntheticDevices; ++d) {
    unsigned long long k = static_cast<unsigned long long>(v) * (d % 7 + 1);
    unsigned long long base = 1000000ull + d * 1000ull;
    snprintf(line, sizeof line,
             "%4d %7d sd%c%c%c %llu 4213 %llu %llu %llu 9810 %llu %llu 0 %llu %llu 0 0 0 0 312 88\n",
             8 + d / 256, d % 256, 'a' + d / 676 % 26, 'a' + d / 26 % 26, 'a' + d % 26, base + 20 * k,
             base * 8 + 160 * k, base * 3 + 60 * k, base + 30 * k, base * 8 + 240 * k, base * 2 + 30 * k,
             base * 5, base * 5);
    text += line;
  }
  return text;
}

std::string versionPath(int v) { return gDir + "/diskstats." + std::to_string(v); }
std::string syntheticPath() { return gDir + "/diskstats"; }

// Makes the file at syntheticPath() the given version (a hard link).
void showVersion(int v) {
  unlink(syntheticPath().c_str());
  if (link(versionPath(v).c_str(), syntheticPath().c_str()) != 0) abort();
}

void BM_RawReadSynthetic(benchmark::State& state) {
  showVersion(0);
  for (auto _ : state) rawRead(syntheticPath().c_str());
  state.counters["per_device"] =
      benchmark::Counter(cSyntheticDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawReadSynthetic);

void BM_SamplingPassSynthetic(benchmark::State& state) {
  setLogCode(state);
  showVersion(0);
  Sampler sampler(syntheticPath().c_str(), deviceNames(syntheticPath().c_str()));
  sampler.pass();
  int v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    v = (v + 1) % cVersions;
    showVersion(v);
    // Back at the first version the counters fall: start afresh instead of
    // logging a roll-back per device.
    if (v == 0) sampler.reseed();
    state.ResumeTiming();
    sampler.pass();
  }
  state.counters["per_device"] =
      benchmark::Counter(cSyntheticDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  LogSetCode(gcDefaultLogCode);
}
BENCHMARK(BM_SamplingPassSynthetic)->Arg(0x7F)->Arg(255);

// The scanner alone over the synthetic text in memory.
void BM_ScanOnlySynthetic(benchmark::State& state) {
  std::string const text = syntheticVersion(1);
  for (auto _ : state) {
    char const* p = text.data();
    char const* end = p + text.size();
    uint64_t sum = 0;
    while (p < end) {
      char const* nl = static_cast<char const*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      VQSDiskstatsFields f = {"", 0, 0, 0, 0, 0, 0, 0};
      if (VQScanDiskstatsLine(p, nl, f) == 7) sum += f.mReads + f.mWriteTime;
      p = nl + 1;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["per_device"] =
      benchmark::Counter(cSyntheticDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScanOnlySynthetic);

void BM_FgetsSscanfSynthetic(benchmark::State& state) {
  showVersion(0);
  std::map<uint64_t, unsigned long long> seen;
  for (std::string const& name : deviceNames(syntheticPath().c_str())) {
    seen[VQHashDeviceName(name.data(), name.size(), gcDiskstatsNameHashStart)] = 0;
  }
  for (auto _ : state) {
    FILE* file = fopen(syntheticPath().c_str(), "r");
    char line[256];
    char name[256];
    unsigned long long r, sr, rt, w, sw, wt;
    while (fgets(line, sizeof line, file) != nullptr) {
      if (sscanf(line, "%*d%*d%255s%llu%*u%llu%llu%llu%*u%llu%llu", name, &r, &sr, &rt, &w, &sw, &wt) != 7) continue;
      auto it = seen.find(VQHashDeviceName(name, strlen(name), gcDiskstatsNameHashStart));
      if (it != seen.end()) it->second = r + sr + rt + w + sw + wt;
    }
    fclose(file);
    benchmark::ClobberMemory();
  }
  state.counters["per_device"] =
      benchmark::Counter(cSyntheticDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FgetsSscanfSynthetic);

// The same update as the sensor's pass, done as plainly as C++ allows: the
// whole file in one buffer, std::from_chars for the fields, a hash map from
// the name's hash to the device's previous counters, and the differences
// (I/Os, time, sectors) into the device's histogram as one sample.
void BM_FromCharsSynthetic(benchmark::State& state) {
  struct Device {
    uint64_t counters[6] = {};
    bool seeded = false;
    VQCSensorSampleLunLatency histogram{VQST_PowerOfTwo, 0, 250};
  };
  showVersion(0);
  std::unordered_map<uint64_t, Device> devices;
  for (std::string const& name : deviceNames(syntheticPath().c_str())) {
    devices[VQHashDeviceName(name.data(), name.size(), gcDiskstatsNameHashStart)];
  }
  std::vector<char> buffer(1 << 20);
  auto pass = [&] {
    int fd = open(syntheticPath().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) abort();
    size_t held = 0;
    ssize_t got;
    while ((got = read(fd, buffer.data() + held, buffer.size() - held)) > 0) held += static_cast<size_t>(got);
    close(fd);
    char const* p = buffer.data();
    char const* const end = p + held;
    while (p < end) {
      char const* nl = static_cast<char const*>(memchr(p, '\n', static_cast<size_t>(end - p)));
      if (nl == nullptr) nl = end;
      auto blank = [&] { while (p < nl && *p == ' ') ++p; };
      auto number = [&](uint64_t& value) {
        blank();
        p = std::from_chars(p, nl, value).ptr;
      };
      uint64_t skip, v[9];
      number(skip);
      number(skip);
      blank();
      char const* name = p;
      while (p < nl && *p != ' ') ++p;
      size_t nameLength = static_cast<size_t>(p - name);
      for (uint64_t& value : v) number(value);
      p = nl + 1;
      auto it = devices.find(VQHashDeviceName(name, nameLength, gcDiskstatsNameHashStart));
      if (it == devices.end()) continue;
      Device& d = it->second;
      // reads, sectors read, read time, writes, sectors written, write time
      uint64_t const now[6] = {v[0], v[2], v[3], v[4], v[6], v[7]};
      bool back = false;
      for (int i = 0; i < 6; ++i) back |= now[i] < d.counters[i];
      if (d.seeded && !back && memcmp(now, d.counters, sizeof now) != 0) {
        uint64_t ios = (now[0] - d.counters[0]) + (now[3] - d.counters[3]);
        uint64_t time = (now[2] - d.counters[2]) + (now[5] - d.counters[5]);
        uint64_t size = (now[1] - d.counters[1]) + (now[4] - d.counters[4]);
        d.histogram.updateHistogram(static_cast<uint32_t>(ios), time * 1000, size * 512, 1000000);
      }
      memcpy(d.counters, now, sizeof now);
      d.seeded = true;
    }
  };
  pass();
  int v = 0;
  for (auto _ : state) {
    state.PauseTiming();
    v = (v + 1) % cVersions;
    showVersion(v);
    if (v == 0) {
      for (auto& entry : devices) entry.second.seeded = false;
    }
    state.ResumeTiming();
    pass();
  }
  state.counters["per_device"] =
      benchmark::Counter(cSyntheticDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FromCharsSynthetic);

}  // namespace

int main(int argc, char** argv) {
  // The synthetic files live in a tmpfs, where reading is nearly free.
  char dir[] = "/dev/shm/quv-latency-bench-XXXXXX";
  if (mkdtemp(dir) == nullptr) return 1;
  gDir = dir;
  for (int v = 0; v < cVersions; ++v) {
    FILE* file = fopen(versionPath(v).c_str(), "w");
    std::string text = syntheticVersion(v);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  LogSetFile(nullptr);
  for (int v = 0; v < cVersions; ++v) unlink(versionPath(v).c_str());
  unlink(syntheticPath().c_str());
  unlink((gDir + "/bench.log").c_str());
  unlink((gDir + "/bench.log.1").c_str());  // the rotated log, 10 MiB in the tmpfs
  rmdir(dir);
  return 0;
}
