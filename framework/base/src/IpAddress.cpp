#include "IpAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>

#include "Exceptions.h"
#include "Log.h"

namespace {
constexpr char const* cFile = "framework/base/src/IpAddress";
constexpr unsigned int cLoopback = 0x7F000001u;
}  // namespace

VQCIpAddress::VQCIpAddress() { __setNumber(0); }

VQCIpAddress::VQCIpAddress(char const* acpText) {
  in_addr lAddress;
  // inet_pton takes only the strict form: four decimal parts, each 0 to 255,
  // no leading zeros, nothing before or after.
  if (acpText == 0 || inet_pton(AF_INET, acpText, &lAddress) != 1) {
    VQ_LOG(VQLL_Info, "-I-", "VQCIpAddress", cFile, "Not an IPv4 address: \"%s\"", acpText ? acpText : "(null)");
    throw VQCInvalidEx("Invalid Value", VQEC_Invalid);
  }
  __setNumber(ntohl(lAddress.s_addr));
}

VQCIpAddress::VQCIpAddress(unsigned int acNumberForm) { __setNumber(acNumberForm); }

void VQCIpAddress::__setNumber(unsigned int acNumberForm) {
  mNumberForm = acNumberForm;
  snprintf(mStringForm, sizeof(mStringForm), "%u.%u.%u.%u", (acNumberForm >> 24) & 0xFFu, (acNumberForm >> 16) & 0xFFu,
           (acNumberForm >> 8) & 0xFFu, acNumberForm & 0xFFu);
}

VQCIpAddress VQCIpAddress::getLocalAddress() {
  ifaddrs* lpList = 0;
  if (getifaddrs(&lpList) != 0) {
    VQ_LOG(VQLL_Warning, "-W-", "getLocalAddress", cFile, "Cannot list the interfaces; using the loopback address");
    return VQCIpAddress(cLoopback);
  }
  unsigned int lFound = cLoopback;
  for (ifaddrs* lpEntry = lpList; lpEntry != 0; lpEntry = lpEntry->ifa_next) {
    if (lpEntry->ifa_addr == 0 || lpEntry->ifa_addr->sa_family != AF_INET) continue;
    if ((lpEntry->ifa_flags & IFF_UP) == 0 || (lpEntry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    sockaddr_in const* lpAddress = reinterpret_cast<sockaddr_in const*>(lpEntry->ifa_addr);
    lFound = ntohl(lpAddress->sin_addr.s_addr);
    break;
  }
  freeifaddrs(lpList);
  return VQCIpAddress(lFound);
}
