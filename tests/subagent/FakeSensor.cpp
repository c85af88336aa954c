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
// It stops on SIGTERM or SIGINT, removing both segments and its pid file.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "CommonHeartbeat.h"
#include "Exceptions.h"
#include "NapUnitHeader.h"
#include "ProcessInstanceManager.h"
#include "ProtocolHelper.h"
#include "SharedMemoryReaderServer.h"
#include "SharedMemoryWriterServer.h"

namespace {

volatile sig_atomic_t gStop = 0;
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
      unsigned char const type = request->byte(8);
      if (type == 4) {
        for (unsigned int u = 1; u <= units && !gStop; ++u) send(sResponse(request, 23, unitSize, u));
        send(sResponse(request, 24, gcNapUnitHeaderSize + 4, 0));
      } else {
        send(sResponse(request, type == 1 ? 17 : 18, replySize, 0));
      }
    }
    requests->close();
    responses->close();
    instance.exitInstanceManagement();
  } catch (VQCException const& e) {
    std::fprintf(stderr, "fake sensor failed: %s\n", e.what());
    status = 1;
  }
  return status;
}
