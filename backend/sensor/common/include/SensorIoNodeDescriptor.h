// VQCSensorIoNodeDescriptor: what identifies an I/O node (FC adapter,
// initiator, target or SCSI LUN): its node type, its identity text and its
// encoding on the captured-data stream.
#ifndef VQ_SENSOR_SENSORIONODEDESCRIPTOR_H
#define VQ_SENSOR_SENSORIONODEDESCRIPTOR_H

#include <cstdint>

#include "SensorNapElement.h"
#include "SensorPrintable.h"
#include "SensorStringable.h"

// Node types of the I/O topology.
enum VQESensorNodeType : std::uint32_t {
  VQSNT_FcAdapter = 1,
  VQSNT_FcInitiator = 2,
  VQSNT_FcTarget = 3,
  VQSNT_ScsiLun = 4
};

class VQCSensorIoNodeDescriptor : public VQCSensorNapElement, public VQCSensorStringable, public VQCSensorPrintable {
 public:
  ~VQCSensorIoNodeDescriptor() override {}
  virtual std::uint32_t getNodeType() const = 0;
};

#endif
