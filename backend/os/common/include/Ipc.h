// VQCIpc: one end of a channel between two processes of the same host, which
// can be opened and closed.
#ifndef VQ_OS_COMMON_IPC_H
#define VQ_OS_COMMON_IPC_H

class VQCIpc {
 public:
  virtual ~VQCIpc() {}
  virtual void open() = 0;
  virtual void close() = 0;
};

#endif
