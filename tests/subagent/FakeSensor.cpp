// A stand-in for quv-sn on the sub-agent's side of the shared memory: it
// creates the request segment 0xdead and the response segment 0xbeef as the
// sensor does, keeps quv-sn.pid (instance and heartbeat) in
// VQ_QUV_SENSOR_DIR, records every request it reads (one hex line each in
// fake-sensor-requests.log) and answers with canned responses:
//   Handshake, SetLatencyParams, SetScopeParams, SetCollectionPeriod: one
//     response (type 17, or 18) of QUV_FAKE_SENSOR_REPLY_SIZE bytes (default 64);
//   GetData: QUV_FAKE_SENSOR_UNITS captured-data units (type 23, default 3) of
//     QUV_FAKE_SENSOR_UNIT_SIZE bytes (default 1200), the unit's number as a
//     big-endian u32 after the header, then an end-of-data response (24).
// With QUV_FAKE_SENSOR_RELAY=1 a request takes the sensor's road through
// three threads instead of one: the reading thread hands it to an answering
// thread, which hands the answers to a writing thread, each hand-off a queue
// and a wake-up. The benchmarks use it to tell the cost of the hand-offs
// from the cost of the sensor's work.
// It stops on SIGTERM or SIGINT, removing both segments and its pid file.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CommonHeartbeat.h"
#include "Exceptions.h"
#include "NapUnitHeader.h"
#include "ProcessInstanceManager.h"
#include "ProtocolHelper.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterServer.h"

namespace {

// Lock-free, so the signal handler may set it and every thread read it.
std::atomic<int> gStop{0};
void sOnSignal(int) { gStop = 1; }

unsigned int sEnv(char const* name, unsigned int fallback) {
  char const* v = std::getenv(name);
  return v && *v ? static_cast<unsigned int>(std::strtoul(v, nullptr, 10)) : fallback;
}

VQCPointer<VQCBuffer> sResponse(VQCPointer<VQCBuffer> const& request, unsigned char responseType, unsigned int length,
                                unsigned int unitNumber) {
  if (length < gcNapUnitHeaderSize + 4) length = gcNapUnitHeaderSize + 4;
  VQCPointer<VQCBuffer> buffer(new VQCBuffer(length, 0));
  unsigned char* bytes = *buffer;
  VQSNapUnitHeader header;
  header.mMessageVersion = 1;
  header.mRequestType = request->byte(8);
  header.mResponseType = responseType;
  unsigned char const* in = *request;
  header.mRequestNumber = request->getLength() >= 16
                              ? (unsigned(in[12]) << 24 | unsigned(in[13]) << 16 | unsigned(in[14]) << 8 | in[15])
                              : 0;
  header.mOctetCount = length - gcNapBodyOffset;
  header.mBodyTag = (responseType == 23 || responseType == 24) ? gcNapCapturedDataTag : gcNapStructureTag;
  header.mBodyVersion = 1;
  unsigned char head[gcNapUnitHeaderSize];
  VQNapWriteUnitHeader(head, header);
  std::memcpy(bytes, head, sizeof head);
  bytes[33] = static_cast<unsigned char>(unitNumber >> 24);
  bytes[34] = static_cast<unsigned char>(unitNumber >> 16);
  bytes[35] = static_cast<unsigned char>(unitNumber >> 8);
  bytes[36] = static_cast<unsigned char>(unitNumber);
  for (unsigned int i = 37; i < length; ++i) bytes[i] = static_cast<unsigned char>(i);
  return buffer;
}

// A queue between two threads; take() waits until an item or the stop comes.
template <class T>
class CHandOff {
 public:
  void put(T aItem) {
    {
      std::lock_guard<std::mutex> lGuard(mMutex);
      mItems.push_back(std::move(aItem));
    }
    mChanged.notify_one();
  }
  bool take(T& arItem) {
    std::unique_lock<std::mutex> lLock(mMutex);
    mChanged.wait(lLock, [this] { return mStopped || !mItems.empty(); });
    if (mItems.empty()) return false;
    arItem = std::move(mItems.front());
    mItems.pop_front();
    return true;
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lGuard(mMutex);
      mStopped = true;
    }
    mChanged.notify_all();
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::deque<T> mItems;
  bool mStopped = false;
};

}  // namespace

int main() {
  char const* dir = std::getenv("VQ_QUV_SENSOR_DIR");
  if (dir == nullptr) {
    std::fprintf(stderr, "VQ_QUV_SENSOR_DIR is not set\n");
    return 1;
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = sOnSignal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string const dirs(dir);
  unsigned int const units = sEnv("QUV_FAKE_SENSOR_UNITS", 3);
  unsigned int const unitSize = sEnv("QUV_FAKE_SENSOR_UNIT_SIZE", 1200);
  unsigned int const replySize = sEnv("QUV_FAKE_SENSOR_REPLY_SIZE", 64);
  bool const relay = sEnv("QUV_FAKE_SENSOR_RELAY", 0) != 0;
  int status = 0;
  try {
    VQCProcessInstanceManager instance(VQCString((dirs + "/quv-sn.pid").c_str()));
    instance.markAsRunning();
    VQCPointer<VQCString> pidPath(new VQCString((dirs + "/quv-sn.pid").c_str()));
    VQCSetHeartbeat heartbeat(pidPath);

    VQCPointer<VQCSharedMemoryReaderServer> requests(new VQCSharedMemoryReaderServer(0xdead, 2048));
    VQCPointer<VQCSharedMemoryWriterServer> responses(new VQCSharedMemoryWriterServer(0xbeef, 2048));
    requests->open();
    responses->open();
    VQCPointer<VQCReader> reader(requests);
    VQCPointer<VQCWriter> writer(responses);
    VQCProtocolHelper helper;
    std::ofstream log(dirs + "/fake-sensor-requests.log", std::ios::app);
    std::printf("fake sensor ready\n");
    std::fflush(stdout);

    auto lastBeat = std::chrono::steady_clock::now();
    auto send = [&](VQCPointer<VQCBuffer> const& message) {
      while (!gStop) {
        try {
          helper.write(writer, message, 0);
          return;
        } catch (VQCTimeOutEx const&) {
          // quv-sa not reading yet: try again.
        }
      }
    };
    // The answers to one request, in the order they are written.
    auto answer = [&](VQCPointer<VQCBuffer> const& request, auto const& deliver) {
      unsigned char const type = request->byte(8);
      if (type == 4) {
        for (unsigned int u = 1; u <= units && !gStop; ++u) deliver(sResponse(request, 23, unitSize, u));
        deliver(sResponse(request, 24, gcNapUnitHeaderSize + 4, 0));
      } else {
        deliver(sResponse(request, type == 1 ? 17 : 18, replySize, 0));
      }
    };
    CHandOff<VQCPointer<VQCBuffer> > tasks, answers;
    std::vector<std::thread> relayThreads;
    if (relay) {
      relayThreads.emplace_back([&] {
        VQCPointer<VQCBuffer> request;
        while (tasks.take(request)) answer(request, [&](VQCPointer<VQCBuffer> aAnswer) { answers.put(aAnswer); });
      });
      relayThreads.emplace_back([&] {
        VQCPointer<VQCBuffer> message;
        while (answers.take(message)) send(message);
      });
    }
    while (!gStop) {
      if (std::chrono::steady_clock::now() - lastBeat >= std::chrono::seconds(1)) {
        heartbeat.SetHeartbeat();
        lastBeat = std::chrono::steady_clock::now();
      }
      try {
        helper.waitForActivity(*reader, 1);
      } catch (VQCTimeOutEx const&) {
        continue;
      }
      VQCPointer<VQCBuffer> request;
      helper.read(reader, request, 0);
      unsigned char const* bytes = *request;
      static char const digits[] = "0123456789abcdef";
      std::string hex;
      for (unsigned int i = 0; i < request->getLength(); ++i) {
        hex += digits[bytes[i] >> 4];
        hex += digits[bytes[i] & 15];
      }
      log << hex << std::endl;
      if (request->getLength() <= 10) continue;
      if (relay)
        tasks.put(request);
      else
        answer(request, send);
    }
    tasks.stop();
    answers.stop();
    for (std::thread& lThread : relayThreads) lThread.join();
    requests->close();
    responses->close();
    instance.exitInstanceManagement();
  } catch (VQCException const& e) {
    std::fprintf(stderr, "fake sensor failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
