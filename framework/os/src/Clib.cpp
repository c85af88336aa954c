/*
 * Forwards case-insensitive comparison and byte-order conversion to the C library, without null
 * checks.
 */
#include "Clib.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstring>

int ClibStrcasecmp(char const* acpLeft, char const* acpRight) { return strcasecmp(acpLeft, acpRight); }

// On a little-endian host 0x01020304 becomes 0x04030201; big-endian hosts leave it unchanged.
unsigned int ClibHtonl(unsigned int acValue) { return htonl(acValue); }
unsigned short ClibHtons(unsigned short acValue) { return htons(acValue); }
unsigned int ClibNtohl(unsigned int acValue) { return ntohl(acValue); }
unsigned short ClibNtohs(unsigned short acValue) { return ntohs(acValue); }
