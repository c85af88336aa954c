// VQEOperatingSystem: the operating system of a host, one byte, as the
// system object reports it (getOs) and as a Collector Handshake carries it.
// The numbering is the message layer's wire numbering (docs/wire-formats.md).
#ifndef VQ_FRAMEWORK_OPERATINGSYSTEM_H
#define VQ_FRAMEWORK_OPERATINGSYSTEM_H

enum VQEOperatingSystem : unsigned char {
  VQOS_Unknown = 0,
  VQOS_Linux = 1,
  VQOS_Solaris = 2,
  VQOS_Windows = 3,
  VQOS_HpUx = 4,
  VQOS_Aix = 5
};

#endif
