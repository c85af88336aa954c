// libFuzzer target over quv-sca's side of the scope-agent protocol: the
// commands it decodes, and the vendor library's event data that its callbacks
// hand to consolidation. Each input is a sequence of steps, each a kind byte
// and its data: a command (any bytes), an event of the scope API (board,
// category, subcategory, payload), an RSCN, a link or a temperature event,
// or a GetScopeData. The agent runs in this process with the simulated vendor
// library, as quv-sca runs it, a fresh system object per input. Every answer
// must be one the sensor reads: success, a failure that the sensor raises
// as an exception of the VQCException family, or a scope-data answer that
// the sensor decodes whole and files into its I/O tree. A crash, a sanitizer
// report, an exception leaving the agent, or an answer the sensor cannot read
// is a finding. ShutDown is left out: it ends the agent. Built by
// scripts/fuzz.sh only.
#include <dlfcn.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "ScopeAgentProtocolHandler.h"
#include "ScopeAgentSystem.h"
#include "ScopeFuzzSupport.h"
#include "WorldWideName.h"

namespace {

enum Step : unsigned char { cCommand, cScopeEvent, cRscn, cLink, cTemperature, cGetScopeData, cSteps };

// The agent's answer to one command, read as the sensor reads it.
void sServe(VQCScopeAgentSystem& arSystem, std::vector<unsigned char> const& acrCommand) {
  VQCPointer<VQCBuffer> lCommand(new (std::nothrow) VQCBuffer(static_cast<unsigned int>(acrCommand.size()), 0));
  if (!acrCommand.empty()) lCommand->copy(acrCommand.data(), static_cast<unsigned int>(acrCommand.size()));
  // The command's code as the agent reads it (0xFF: none).
  unsigned char lCode = 0xFF;
  if (!acrCommand.empty()) {
    try {
      VQCEncodableInStream lIn(lCommand);
      lIn >> lCode;
    } catch (VQCException const&) {
    }
  }
  if (lCode == VQSSCAC_ShutDown) return;
  VQCPointer<VQCBuffer> lAnswer;
  try {
    arSystem.getProtocolHandler()->process(lCommand, lAnswer);
  } catch (VQCException const& e) {
    std::fprintf(stderr, "Exception: %s (%u)\n", e.what(), e.getCode());
    quvfuzz::finding("a command raised an exception out of the agent's protocol handler");
  }
  if (!(lAnswer != 0) || lAnswer->getLength() == 0) quvfuzz::finding("a command left without an answer");
  unsigned char lType = 0xFF;
  try {
    VQCEncodableInStream lIn(lAnswer);
    lIn >> lType;
  } catch (VQCException const&) {
    quvfuzz::finding("an answer without a type");
  }
  bool const lScopeData = lCode == VQSSCAC_GetScopeData && lType == VQSSCAR_ScopeData;
  if (lType != VQSAPR_Success && lType != VQSAPR_Error && !lScopeData)
    quvfuzz::finding("an answer of a type the sensor does not expect");
  try {
    quvfuzz::sensorReadsAnswer(lAnswer, lScopeData);
  } catch (VQCException const& e) {
    if (lType == VQSAPR_Error) return;
    std::fprintf(stderr, "Exception: %s (%u)\n", e.what(), e.getCode());
    quvfuzz::finding("the sensor cannot read the agent's answer");
  }
}

// A command of its code alone, as the sensor encodes it.
std::vector<unsigned char> sCodeOnly(unsigned char aCode) {
  VQCEncodableOutStream lOut(16);
  lOut << aCode;
  VQCPointer<VQCBuffer> lBuffer = lOut.getBuffer();
  unsigned char const* lpBytes = *lBuffer;
  return std::vector<unsigned char>(lpBytes, lpBytes + lBuffer->getLength());
}

void sScopeEvent(quvfuzz::InputReader& arInput) {
  std::uint32_t const lBoard = arInput.byte() % 3;  // two adapters and a board that does not exist
  std::uint32_t const lCategory = arInput.byte();
  std::uint32_t const lSubcategory = arInput.byte();
  std::vector<unsigned char> const lPayload = arInput.part();
  // The payload in a block of its own size, so that a read past it is seen.
  std::vector<unsigned char> lData(lPayload);
  VQ_event_payload lHolder = {0, lData.empty() ? nullptr : lData.data()};
  VQ_event lEvent;
  std::memset(&lEvent, 0, sizeof lEvent);
  lEvent.category = lCategory;
  lEvent.subcategory = lSubcategory;
  lEvent.size = VQ_EVENT_HEADER_SIZE + lData.size();
  lEvent.payload = &lHolder;
  HBA_wwn lWwn;
  std::memcpy(lWwn.wwn, quvfuzz::cAdapterWwns[lBoard % 2][1], sizeof lWwn.wwn);
  ScopeCb_Generic(lBoard, lWwn, lCategory, lSubcategory, nullptr, &lEvent);
}

void sRun(VQCScopeAgentSystem& arSystem, quvfuzz::InputReader& arInput) {
  while (!arInput.empty()) {
    switch (arInput.byte() % cSteps) {
      case cCommand:
        sServe(arSystem, arInput.part());
        break;
      case cScopeEvent:
        sScopeEvent(arInput);
        break;
      case cRscn: {
        std::uint32_t const lBoard = arInput.byte() % 3;
        std::vector<unsigned char> const lPayload = arInput.part();
        ScopeCb_ZelRscn(lBoard, lPayload.empty() ? nullptr : lPayload.data(), static_cast<std::uint32_t>(lPayload.size()));
        break;
      }
      case cLink: {
        std::uint32_t const lBoard = arInput.byte() % 3;
        ZEL_link_event lLink;
        std::memset(&lLink, 0, sizeof lLink);
        for (unsigned char& lrByte : lLink.port_wwn.wwn) lrByte = arInput.byte();
        ScopeCb_ZelLink(lBoard, &lLink);
        break;
      }
      case cTemperature: {
        std::uint32_t const lBoard = arInput.byte() % 3;
        ScopeCb_ZelTemp(lBoard, arInput.byte(), arInput.byte());
        break;
      }
      case cGetScopeData:
        sServe(arSystem, sCodeOnly(VQSSCAC_GetScopeData));
        break;
    }
  }
  sServe(arSystem, sCodeOnly(VQSSCAC_GetScopeData));
}

// ---- seeds, made by the sensor's own command encoders

std::string sBytes(VQCPointer<VQCBuffer> const& acrBuffer) {
  unsigned char const* lpBytes = *acrBuffer;
  return std::string(reinterpret_cast<char const*>(lpBytes), acrBuffer->getLength());
}

std::string sCommand(unsigned char aCode, std::uint32_t aValue) {
  VQCEncodableOutStream lOut(64);
  unsigned int const lValue = aValue;
  lOut << aCode << lValue;
  return std::string(1, static_cast<char>(cCommand)) + quvfuzz::part(sBytes(lOut.getBuffer()));
}

std::string sRegisterTargets() {
  VQCEncodableOutStream lOut(256);
  unsigned char const lCode = VQSSCAC_RegisterTargets;
  unsigned int const lCount = 2;
  lOut << lCode << lCount;
  char const* const cNames[2][2] = {{"20000000aa000001", "21000000aa000001"}, {"20000000bb000002", "21000000bb000002"}};
  for (unsigned int i = 0; i < 2; ++i) {
    VQCWorldWideName lNode;
    VQCWorldWideName lPort;
    lNode.setStringForm(VQCString(cNames[i][0]));
    lPort.setStringForm(VQCString(cNames[i][1]));
    lNode.encode(lOut);
    lPort.encode(lOut);
    unsigned int const lAddress = 0x010200 + i;
    lOut << lAddress;
  }
  return std::string(1, static_cast<char>(cCommand)) + quvfuzz::part(sBytes(lOut.getBuffer()));
}

std::string sEvent(unsigned char aBoard, unsigned char aCategory, unsigned char aSubcategory, std::string const& acrPayload) {
  return std::string(1, static_cast<char>(cScopeEvent)) + static_cast<char>(aBoard) + static_cast<char>(aCategory) +
         static_cast<char>(aSubcategory) + quvfuzz::part(acrPayload);
}

void sWriteSeeds(char const* acpDir) {
  // Payloads about port 21000000aa000001 (remote node 21000000bb000002).
  std::string const lPlogi("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x21\0\0\0\xbb\0\0\x02", 20);
  std::string const lLsRjt("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x07\0\0\0\x01\0\0\0\x02\0\0\0", 24);
  std::string const lCheck("\0\0\0\0\x21\0\0\0\xaa\0\0\x01\x05\0\0\0\x06\0\0\0\x07\0\0\0\x08\0\0\0\xff\xff\xff\xff", 32);
  std::string const lRscn("\x61\x04\x00\x0c\x00\x01\x02\x00\x01\x02\x03\x04", 12);
  quvfuzz::writeSeed(acpDir, "commands",
                     sCommand(VQSSCAC_StartScope, 1000) + sRegisterTargets() + sCommand(VQSSCAC_CollectionPeriod, 900) +
                         std::string(1, static_cast<char>(cGetScopeData)) + sCommand(VQSSCAC_Stop, 0) +
                         sCommand(VQSSCAC_ShutDown, 0));
  quvfuzz::writeSeed(acpDir, "events",
                     sRegisterTargets() + sCommand(VQSSCAC_StartScope, 4096) + sEvent(0, 1, 1, lPlogi) +
                         sEvent(0, 1, 1, lPlogi) + sEvent(1, 1, 8, lLsRjt) + sEvent(1, 1, 8, lLsRjt) +
                         sEvent(0, 4, 4, lCheck) + sEvent(0, 4, 4, lCheck) + sEvent(1, 8, 2, "") +
                         std::string(1, static_cast<char>(cRscn)) + '\0' + quvfuzz::part(lRscn) +
                         std::string(1, static_cast<char>(cTemperature)) + "\x01\x02\x03" +
                         std::string(1, static_cast<char>(cLink)) + '\0' + std::string(lPlogi.substr(4, 8)));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  LogSetCode(VQLL_Assert);
  quvfuzz::writeSeedsIfAsked(sWriteSeeds);
  // The library reads its scenario at every initialisation: the file stays
  // in the working directory (build/fuzz) for the run.
  char const* const cScenario = "scope_agent_fuzz.san";
  FILE* lpFile = std::fopen(cScenario, "w");
  if (lpFile == nullptr) quvfuzz::finding("cannot write the scenario file");
  std::fputs(quvfuzz::cZelScenario, lpFile);
  std::fclose(lpFile);
  setenv("VQ_LIBZEL_PATH", QUV_ZELSIM_LIBRARY, 1);
  setenv("QUV_ZEL_SCENARIO", cScenario, 1);
  // Loaded once for the whole run: each input's agent loads and releases it,
  // and the library must not be unloaded and mapped anew for every input.
  if (dlopen(QUV_ZELSIM_LIBRARY, RTLD_NOW) == nullptr) quvfuzz::finding(dlerror());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* acpData, size_t acSize) {
  quvfuzz::InputReader lInput(acpData, acSize);
  VQCScopeAgentSystem lSystem(VQCString("quv-sca"));
  lSystem.initLibzel();
  lSystem.initScopeAgentHandlers();
  sRun(lSystem, lInput);
  lSystem.destroy();
  return 0;
}
