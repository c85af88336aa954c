// Root of the exception family: a NUL-terminated message of at most 255
// characters and an unsigned 32-bit error code.
#ifndef VQ_FRAMEWORK_EXCEPTION_H
#define VQ_FRAMEWORK_EXCEPTION_H

class VQCException {
 public:
  static constexpr unsigned int cMessageSize = 256;

  VQCException(char const* acpMessage, unsigned int acCode);
  VQCException(VQCException const& acrCopy);
  virtual ~VQCException();
  VQCException& operator=(VQCException const&) = delete;

  virtual char const* what() const { return mMessage; }
  char const* getMessage() const { return mMessage; }
  unsigned int getCode() const { return mCode; }

 private:
  char mMessage[cMessageSize];
  unsigned int mCode;
};

#endif
