// VQCServer: the side of a channel that makes the channel exist.
#ifndef VQ_OS_COMMON_SERVER_H
#define VQ_OS_COMMON_SERVER_H

class VQCServer {
 public:
  virtual ~VQCServer() {}
  virtual void create() = 0;
  virtual void destroy() = 0;
  virtual void accept() = 0;
};

#endif
