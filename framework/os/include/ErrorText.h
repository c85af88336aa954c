// The text of an error number, safe in threaded daemons: strerror may share
// one buffer between threads; strerror_r writes into the caller's.
#ifndef VQ_FRAMEWORK_ERRORTEXT_H
#define VQ_FRAMEWORK_ERRORTEXT_H

class VQCErrorText {
 public:
  explicit VQCErrorText(int acError);
  char const* get() const { return mpText; }

 private:
  char mBuffer[128];
  char const* mpText;
};

// For a printf argument: OsErrorText(errno) lives to the end of the call.
inline VQCErrorText OsErrorText(int acError) { return VQCErrorText(acError); }

#endif
