// VQEConnectionMode: the side of a channel end.
#ifndef VQ_OS_COMMON_CONNECTIONMODE_H
#define VQ_OS_COMMON_CONNECTIONMODE_H

enum VQEConnectionMode : unsigned char {
  VQCM_Client = 0,  // attaches to a channel that the server side created
  VQCM_Server = 1   // creates the channel
};

#endif
