// VQCClient: the side of a channel that attaches to a channel a server made.
#ifndef VQ_OS_COMMON_CLIENT_H
#define VQ_OS_COMMON_CLIENT_H

class VQCClient {
 public:
  virtual ~VQCClient() {}
  virtual void connect() = 0;
};

#endif
