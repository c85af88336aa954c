#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "Exceptions.h"
#include "IpAddress.h"

namespace {

struct RoundTrip {
  char const* text;
  unsigned int number;
};

// Text and number form describe one address: the first octet is the most
// significant byte of the number.
TEST(IpAddress, TextAndNumberRoundTrips) {
  RoundTrip const cases[] = {
      {"0.0.0.0", 0x00000000u},       {"10.1.2.3", 0x0A010203u},   {"127.0.0.1", 0x7F000001u},
      {"192.168.100.254", 0xC0A864FEu}, {"255.255.255.255", 0xFFFFFFFFu}, {"1.0.0.0", 0x01000000u},
      {"0.0.0.1", 0x00000001u},       {"172.16.0.10", 0xAC10000Au}, {"8.80.208.99", 0x0850D063u},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    VQCIpAddress fromText(c.text);
    EXPECT_EQ(c.number, fromText.getNumberForm());
    EXPECT_STREQ(c.text, fromText.getStringForm());
    VQCIpAddress fromNumber(c.number);
    EXPECT_STREQ(c.text, fromNumber.getStringForm());
    EXPECT_EQ(c.number, fromNumber.getNumberForm());
    EXPECT_TRUE(fromText == fromNumber);
    EXPECT_FALSE(fromText != fromNumber);
    // The number form turned to network order gives the address's own bytes.
    in_addr a;
    ASSERT_EQ(1, inet_pton(AF_INET, c.text, &a));
    EXPECT_EQ(a.s_addr, htonl(fromText.getNumberForm()));
  }
}

TEST(IpAddress, InvalidTextsRaiseInvalidValue) {
  char const* const cases[] = {
      "",          "1.2.3",         "1.2.3.4.5",  "256.1.1.1",   "1.2.3.256",  "1.2.3.-1",  "a.b.c.d",
      "1.2.3.4 ",  " 1.2.3.4",      "1..2.3",     "1.2.3.",      ".1.2.3",     "01.2.3.4",  "1.2.3.4x",
      "0x7f.0.0.1", "1.2.3.4/24",   "::1",        "localhost",   "4294967295", "1.2.3.4\n", "1.2.3.1000",
  };
  for (char const* text : cases) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    try {
      VQCIpAddress a(text);
      ADD_FAILURE() << "accepted as " << a.getStringForm();
    } catch (VQCInvalidEx const& e) {
      EXPECT_EQ(6u, e.getCode());
      EXPECT_STREQ("Invalid Value", e.what());
    }
  }
  EXPECT_THROW(VQCIpAddress(static_cast<char const*>(nullptr)), VQCInvalidEx);
}

TEST(IpAddress, EqualityAndStringFormInsideObject) {
  VQCIpAddress a("10.0.0.1");
  VQCIpAddress b("10.0.0.2");
  VQCIpAddress c(0x0A000001u);
  EXPECT_TRUE(a != b);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == c);
  EXPECT_FALSE(a != c);
  // getStringForm points into the object, not to a copy.
  char const* text = a.getStringForm();
  char const* begin = reinterpret_cast<char const*>(&a);
  EXPECT_GE(text, begin);
  EXPECT_LT(text, begin + sizeof(a));
  EXPECT_EQ(text, a.getStringForm());
  // A copy holds its own text.
  VQCIpAddress copy(a);
  EXPECT_NE(copy.getStringForm(), a.getStringForm());
  EXPECT_STREQ("10.0.0.1", copy.getStringForm());
  EXPECT_STREQ("0.0.0.0", VQCIpAddress().getStringForm());
}

// The host's own address is a proper IPv4 text that parses back to itself.
TEST(IpAddress, LocalAddressIsUsable) {
  VQCIpAddress own = VQCIpAddress::getLocalAddress();
  ASSERT_GT(strlen(own.getStringForm()), 0u);
  EXPECT_NE(0u, own.getNumberForm());
  VQCIpAddress again(own.getStringForm());
  EXPECT_TRUE(again == own);
}

}  // namespace
