// VQCQueueable: the polymorphic base of every element of the synchronised
// queues and lists. Elements are destroyed through this base, so the
// destructor is virtual.
#ifndef VQ_FRAMEWORK_QUEUEABLE_H
#define VQ_FRAMEWORK_QUEUEABLE_H

class VQCQueueable {
 public:
  VQCQueueable() {}
  virtual ~VQCQueueable() {}
};

#endif
