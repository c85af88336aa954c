// VQCThreadPool: a group of worker threads. No daemon of the system uses
// one; the system object keeps a table of them by number.
#ifndef VQ_SYSTEM_THREADPOOL_H
#define VQ_SYSTEM_THREADPOOL_H

class VQCThreadPool {
 public:
  VQCThreadPool() {}
  virtual ~VQCThreadPool() {}
};

#endif
