#include "Clib.h"

#include <arpa/inet.h>

#include <cstring>

unsigned int ClibHtonl(unsigned int acValue) { return htonl(acValue); }
unsigned short ClibHtons(unsigned short acValue) { return htons(acValue); }
unsigned int ClibNtohl(unsigned int acValue) { return ntohl(acValue); }
unsigned short ClibNtohs(unsigned short acValue) { return ntohs(acValue); }
