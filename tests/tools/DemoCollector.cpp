// quv-demo-collector: the Collector's side of the demo (scripts/demo.sh).
//
//   quv-demo-collector request NUMBER handshake
//   quv-demo-collector request NUMBER setlatencyparams
//   quv-demo-collector request NUMBER setscopeparams
//   quv-demo-collector request NUMBER setcollectionperiod SECONDS
//   quv-demo-collector request NUMBER getdata regular|immediate
//       prints the encoded request as hex, for snmpset's "x" type;
//   quv-demo-collector decode
//       reads one response per line, as hex (spaces and a leading
//       "Hex-STRING:" allowed), and prints each decoded as readable lines:
//       the response type by name, the request it answers, and for captured
//       data the initiators, LUNs and paths and each of their records
//       decoded.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CapturedDataReader.h"
#include "CollectorMessages.h"
#include "Exception.h"
#include "HistogramText.h"
#include "NapTypes.h"

namespace {

int usage() {
  std::cerr << "usage: quv-demo-collector request NUMBER handshake|setlatencyparams|setscopeparams|"
               "setcollectionperiod SECONDS|"
               "getdata regular|immediate\n"
               "       quv-demo-collector decode < responses\n";
  return 2;
}

VQCPointer<VQCBuffer> request(unsigned int number, std::string const& kind, std::string const& argument) {
  // Sent to no address in particular: the sensor answers with its host's.
  if (kind == "handshake") return sensortest::handshake(number, sensortest::capability(2, 2, 2), "0.0.0.0");
  if (kind == "setlatencyparams") return sensortest::setLatencyParams(number);
  if (kind == "setscopeparams") return sensortest::setScopeParams(number);
  if (kind == "setcollectionperiod") return sensortest::setCollectionPeriod(number, std::stoul(argument));
  if (kind == "getdata" && argument == "regular") return sensortest::getData(number, VQGDF_Regular);
  if (kind == "getdata" && argument == "immediate") return sensortest::getData(number, VQGDF_Immediate);
  throw std::invalid_argument("unknown request " + kind + " " + argument);
}

std::vector<unsigned char> bytesOfLine(std::string line) {
  size_t const label = line.find("Hex-STRING:");
  if (label != std::string::npos) line = line.substr(label + 11);
  std::string digits;
  for (char c : line)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  std::vector<unsigned char> bytes;
  for (size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(std::stoi(digits.substr(i, 2), 0, 16));
  return bytes;
}

// The elements of a descriptor, each as text: octets as a world wide name
// (8 bytes) or hex, strings as they are, numbers in decimal.
std::vector<std::string> elementsOf(quvtest::Bytes const& bytes) {
  std::vector<std::string> texts;
  auto u32 = [&](size_t at) {
    return unsigned(bytes.at(at)) << 24 | unsigned(bytes.at(at + 1)) << 16 | unsigned(bytes.at(at + 2)) << 8 |
           bytes.at(at + 3);
  };
  for (size_t at = 0; at < bytes.size();) {
    unsigned char const tag = bytes[at++];
    if (tag == 0x09 || tag == 0x0a) {
      unsigned int const length = u32(at);
      at += 4;
      std::string text;
      char piece[4];
      for (unsigned int i = 0; i < length; ++i) {
        unsigned char const b = bytes.at(at + i);
        if (tag == 0x09) {
          text += static_cast<char>(b);
        } else {
          std::snprintf(piece, sizeof piece, "%s%02x", (i && length == 8) ? ":" : "", b);
          text += piece;
        }
      }
      at += length + (tag == 0x09 ? 1 : 0);
      texts.push_back(text);
      continue;
    }
    static unsigned int const widths[] = {0, 1, 1, 2, 2, 4, 4, 8, 8};
    if (tag == 0 || tag > 8) throw std::runtime_error("unknown element tag in a descriptor");
    unsigned long long value = 0;
    for (unsigned int i = 0; i < widths[tag]; ++i) value = value << 8 | bytes.at(at + i);
    at += widths[tag];
    texts.push_back(std::to_string(value));
  }
  return texts;
}

// One element of a record: a number, octets as hex, or a vector's members.
struct Element {
  unsigned long long number = 0;
  std::string text;
  size_t octets = 0;  // the length of an octets element
  std::vector<unsigned long long> members;
};

std::vector<Element> recordElementsOf(quvtest::Bytes const& bytes) {
  static unsigned int const widths[] = {0, 1, 1, 2, 2, 4, 4, 8, 8};
  size_t at = 0;
  auto scalar = [&](unsigned char tag) {
    if (tag == 0 || tag > 8) throw std::runtime_error("unknown element tag in a record");
    unsigned long long value = 0;
    for (unsigned int i = 0; i < widths[tag]; ++i) value = value << 8 | bytes.at(at + i);
    at += widths[tag];
    return value;
  };
  std::vector<Element> elements;
  while (at < bytes.size()) {
    unsigned char const tag = bytes[at++];
    Element element;
    if (tag == 0x0b) {
      unsigned char const memberTag = bytes.at(at++);
      unsigned long long const count = scalar(6);
      for (unsigned long long i = 0; i < count; ++i) {
        if (bytes.at(at++) != memberTag) throw std::runtime_error("a vector member of another tag");
        element.members.push_back(scalar(memberTag));
      }
    } else if (tag == 0x09 || tag == 0x0a) {
      unsigned long long const length = scalar(6);
      element.octets = length;
      char piece[4];
      for (unsigned long long i = 0; i < length; ++i) {
        std::snprintf(piece, sizeof piece, "%s%02x", (i && length == 8) ? ":" : "", bytes.at(at + i));
        element.text += piece;
      }
      at += length + (tag == 0x09 ? 1 : 0);
    } else {
      element.number = scalar(tag);
    }
    elements.push_back(element);
  }
  return elements;
}

std::string timeOf(unsigned long long seconds) {
  time_t const t = static_cast<time_t>(seconds);
  struct tm utc;
  char text[32];
  gmtime_r(&t, &utc);
  std::strftime(text, sizeof text, "%H:%M:%S", &utc);
  return text;
}

// The event kinds of scope records by category and subcategory, as the
// scope agent files them.
std::string eventName(unsigned long long category, unsigned long long subcategory) {
  struct Kind {
    unsigned int category, subcategory;
    char const* name;
  };
  static Kind const kinds[] = {
      {1, 1, "ELS PLOGI"},      {1, 2, "ELS PRLO"},          {1, 4, "ELS ADISC"},
      {1, 8, "ELS LS_RJT"},     {1, 16, "ELS LOGO"},         {1, 32, "RSCN"},
      {2, 1, "fabric busy"},    {2, 2, "port busy"},         {2, 4, "FCP read check error"},
      {4, 1, "SCSI QFULL"},     {4, 2, "SCSI device busy"},  {4, 4, "SCSI check condition"},
      {4, 8, "SCSI LUN reset"}, {4, 16, "SCSI target reset"}, {4, 32, "SCSI bus reset"},
      {4, 64, "SCSI queue depth change"}, {8, 1, "port interrupt error"}, {8, 2, "link event"},
      {8, 4, "temperature"},    {16, 1, "adapter arrival"}};
  std::string const numbers = std::to_string(category) + "/" + std::to_string(subcategory);
  for (Kind const& kind : kinds)
    if (kind.category == category && kind.subcategory == subcategory) return std::string(kind.name) + " (" + numbers + ")";
  return "event " + numbers;
}

// A latency record: its time, I/O count, average size (the sensor counts it
// in 512-byte units, as the kernel counts sectors), then a line for each
// non-empty bucket of its histogram (HistogramText.h); a scope record: the event kind, its
// occurrences, the first and last time it was seen, the size of its event
// data and the port it is about.
void printRecord(quvtest::CdRecord const& record, bool scopeVersion2) {
  std::vector<Element> const e = recordElementsOf(record.elements);
  if (record.tag == 0x1c && e.size() >= 3) {
    std::printf("    latency record at %s UTC: %llu I/Os, average size %llu x 512 bytes", timeOf(e[0].number).c_str(),
                e[1].number, e[2].number);
    if (e.size() < 8) {
      std::printf("\n");
      return;
    }
    // The full form: true latency, the layout (search type, base, step) and
    // the buckets.
    std::vector<std::string> const lines = quvtest::histogramLines(
        e[7].members, static_cast<std::uint8_t>(e[4].number), static_cast<std::uint32_t>(e[5].number),
        static_cast<std::uint32_t>(e[6].number));
    std::printf(", latency %s\n", lines.empty() ? "buckets all 0" : "histogram:");
    for (std::string const& line : lines) std::printf("      %s\n", line.c_str());
  } else if (record.tag == 0x2c) {
    // Version 2 carries milliseconds after the first and the last time.
    size_t const last = scopeVersion2 ? 3 : 2, kind = scopeVersion2 ? 5 : 3;
    if (e.size() <= kind + 1) throw std::runtime_error("a scope record too short");
    auto when = [&](size_t at) {
      return timeOf(e[at].number) + (scopeVersion2 ? "." + std::to_string(1000 + e[at + 1].number).substr(1) : "");
    };
    std::printf("    scope record: %s, %llu occurrences, first %s, last %s UTC",
                eventName(e[kind].number, e[kind + 1].number).c_str(), e[0].number, when(1).c_str(),
                when(last).c_str());
    // After the kind: the event data when there is any, then the port's
    // node and port names when they are known.
    size_t const trailing = e.size() - kind - 2;
    if (trailing == 1 || trailing == 3)
      std::printf(", %zu bytes of event data", e[kind + 2].octets);
    if (trailing >= 2) std::printf(", about port %s", e[e.size() - 1].text.c_str());
    std::printf("\n");
  }
}

std::string recordsOf(quvtest::CdContext const& context) {
  size_t latency = 0, scope = 0;
  for (quvtest::CdDataVector const& vector : context.dataVectors) {
    if (vector.tag == 0x1c) latency += vector.records.size();
    if (vector.tag == 0x2c) scope += vector.records.size();
  }
  if (latency == 0 && scope == 0) return "no records";
  std::string text;
  if (latency) text += std::to_string(latency) + " latency record" + (latency > 1 ? "s" : "");
  if (scope) text += std::string(text.empty() ? "" : ", ") + std::to_string(scope) + " scope record" +
                     (scope > 1 ? "s" : "");
  return text;
}

void printRecords(quvtest::CdContext const& context, bool scopeVersion2) {
  for (quvtest::CdDataVector const& vector : context.dataVectors)
    for (quvtest::CdRecord const& record : vector.records) printRecord(record, scopeVersion2);
}

// The LUN part of a descriptor, from the element at index on: its id, its
// pseudo device or display name when there is one.
std::string lunOf(std::vector<std::string> const& elements, size_t index) {
  if (elements.size() <= index) return "?";
  std::string text = elements[index];
  if (elements.size() > index + 1) text += " (" + elements[index + 1] + ")";
  return text;
}

void printUnit(std::vector<unsigned char> const& bytes) {
  quvtest::CdUnit const unit = quvtest::parseUnit(bytes);
  std::printf("CapturedDataResponse to GetData #%u, unit of %zu bytes, captured-data version %u\n",
              unit.requestNumber, bytes.size(), unsigned(unit.version));
  size_t contexts = 0;
  for (quvtest::CdContextVector const& vector : unit.vectors) {
    for (quvtest::CdContext const& context : vector.contexts) {
      ++contexts;
      std::vector<std::string> const e = elementsOf(context.descriptor);
      if (context.tag == 0x7c && e.size() >= 2) {
        std::printf("  initiator  node %s port %s: %s\n", e[0].c_str(), e[1].c_str(), recordsOf(context).c_str());
      } else if (context.tag == 0x6c) {
        std::printf("  LUN        %s: %s\n", lunOf(e, 0).c_str(), recordsOf(context).c_str());
      } else if (context.tag == 0x5c && e.size() >= 6) {
        std::printf("  path       initiator port %s -> target port %s -> LUN %s: %s\n", e[3].c_str(), e[5].c_str(),
                    lunOf(e, 6).c_str(), recordsOf(context).c_str());
      }
      printRecords(context, unit.version >= 2);
    }
  }
  if (contexts == 0) std::printf("  (no objects in this part of the answer)\n");
}

void printResponse(std::vector<unsigned char> const& bytes) {
  if (bytes.size() > gcNapResponseTypeOffset && bytes[gcNapResponseTypeOffset] == VQRST_CapturedData) {
    printUnit(bytes);
    return;
  }
  VQCPointer<VQCBuffer> buffer(new VQCBuffer(static_cast<unsigned int>(bytes.size()), 0));
  unsigned char* p = *buffer;
  for (size_t i = 0; i < bytes.size(); ++i) p[i] = bytes[i];
  sensortest::Response const r = sensortest::decode(buffer);
  std::printf("%s to %s #%u", NapMessageTypeString(r.responseType), NapMessageTypeString(r.requestType),
              r.requestNumber);
  switch (r.responseType) {
    case VQRST_Handshake:
      std::printf(" from the sensor at %s; negotiated versions: captured data %d, GetData %d, SetLatencyParams %d\n",
                  r.handshakeAddress.c_str(), r.captured, r.getData, r.latency);
      break;
    case VQRST_Failure:
      std::printf(": code %u, %s\n", r.failureCode, r.failureText.c_str());
      break;
    case VQRST_OutOfSequence:
      std::printf(": the sensor is not programmed for collection yet\n");
      break;
    case VQRST_NotAvailable:
      std::printf(": no answer has come yet\n");
      break;
    case VQRST_EndOfData:
      std::printf(": end of data\n");
      break;
    default:
      std::printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 4 && std::strcmp(argv[1], "request") == 0) {
      VQCPointer<VQCBuffer> const bytes = request(std::stoul(argv[2]), argv[3], argc > 4 ? argv[4] : "");
      unsigned char const* p = *bytes;
      for (unsigned int i = 0; i < bytes->getLength(); ++i) std::printf("%02x", p[i]);
      std::printf("\n");
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "decode") == 0) {
      for (std::string line; std::getline(std::cin, line);) {
        std::vector<unsigned char> const bytes = bytesOfLine(line);
        if (bytes.empty()) continue;
        try {
          printResponse(bytes);
        } catch (std::exception const& e) {
          std::printf("(a response of %zu bytes that does not decode: %s)\n", bytes.size(), e.what());
        } catch (VQCException const& e) {
          std::printf("(a response of %zu bytes that does not decode: %s)\n", bytes.size(), e.what());
        }
        std::fflush(stdout);
      }
      return 0;
    }
  } catch (std::exception const& e) {
    std::cerr << "quv-demo-collector: " << e.what() << "\n";
    return 1;
  }
  return usage();
}
