// VQCThread: one POSIX thread that runs a thread component's procedure.
// A thread procedure gets one argument, a pointer to the component's
// VQSThreadArgs block: the thread component and the system object.
#ifndef VQ_SYSTEM_THREAD_H
#define VQ_SYSTEM_THREAD_H

#include <pthread.h>

class VQCThreadComponent;
class VQCSystemInterface;

typedef void* (*VQThreadProcedure)(void*);

// The argument block of every thread procedure.
struct VQSThreadArgs {
  VQCThreadComponent* mpComponent;
  VQCSystemInterface* mpSystem;
};

class VQCThread {
 public:
  VQCThread();
  virtual ~VQCThread();
  VQCThread(VQCThread const&) = delete;
  VQCThread& operator=(VQCThread const&) = delete;

  // Starts the thread on the component's procedure. When the procedure
  // returns, the component's finish() runs on the same thread. An exception
  // that leaves the procedure is logged and stops the whole system.
  void start(VQCThreadComponent* apComponent);
  // Waits for the thread to end; does nothing when it was never started or
  // has been joined already.
  void join();
  bool isStarted() const { return mStarted; }

 private:
  static void* __run(void* apComponent);

  pthread_t mThread;
  bool mStarted;
  bool mJoined;
};

#endif
