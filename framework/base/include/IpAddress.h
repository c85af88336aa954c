// VQCIpAddress: an IPv4 address in two forms, the dotted text held in the
// object and a 32-bit number whose most significant byte is the first octet
// (10.1.2.3 is 0x0A010203), so that a big-endian u32 element carries the
// address in network order.
#ifndef VQ_FRAMEWORK_IPADDRESS_H
#define VQ_FRAMEWORK_IPADDRESS_H

class VQCIpAddress {
 public:
  // Room for "255.255.255.255" and its NUL.
  static constexpr unsigned int cTextSize = 16;

  // 0.0.0.0: no address known yet.
  VQCIpAddress();
  // Dotted decimal text of exactly four parts 0 to 255 without leading zeros;
  // anything else, a null pointer included, is VQCInvalidEx "Invalid Value" (6).
  explicit VQCIpAddress(char const* acpText);
  explicit VQCIpAddress(unsigned int acNumberForm);

  unsigned int getNumberForm() const { return mNumberForm; }
  // Points into the object: valid while the object lives.
  char const* getStringForm() const { return mStringForm; }

  bool operator==(VQCIpAddress const& acrOther) const { return mNumberForm == acrOther.mNumberForm; }
  bool operator!=(VQCIpAddress const& acrOther) const { return mNumberForm != acrOther.mNumberForm; }

  // The host's own address: the first IPv4 address of an interface that is up
  // and not a loopback, else 127.0.0.1.
  static VQCIpAddress getLocalAddress();

 private:
  void __setNumber(unsigned int acNumberForm);

  char mStringForm[cTextSize];
  unsigned int mNumberForm;
};

#endif
