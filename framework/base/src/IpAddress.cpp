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

// The dotted text is put together by hand: the sensor makes an address of
// every request's sender and recipient, and snprintf cost more than the rest
// of that.
void VQCIpAddress::__setNumber(unsigned int acNumberForm) {
  mNumberForm = acNumberForm;
  char* lpAt = mStringForm;
  for (int lShift = 24; lShift >= 0; lShift -= 8) {
    unsigned int const lPart = (acNumberForm >> lShift) & 0xFFu;
    if (lPart >= 100) *lpAt++ = static_cast<char>('0' + lPart / 100);
    if (lPart >= 10) *lpAt++ = static_cast<char>('0' + lPart / 10 % 10);
    *lpAt++ = static_cast<char>('0' + lPart % 10);
    *lpAt++ = lShift > 0 ? '.' : '\0';
  }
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
