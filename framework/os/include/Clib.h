// Thin wrappers over the C library. Failures are reported as exceptions of the
// VQCClibEx branch.
#ifndef VQ_FRAMEWORK_CLIB_H
#define VQ_FRAMEWORK_CLIB_H

// 0 exactly when the two NUL-terminated texts have the same characters;
// otherwise the sign of the first differing byte, taken unsigned.
int ClibStrcmp(char const* acpLeft, char const* acpRight);

// Byte order: host to network (most significant byte first) and back.
unsigned int ClibHtonl(unsigned int acValue);
unsigned short ClibHtons(unsigned short acValue);
unsigned int ClibNtohl(unsigned int acValue);
unsigned short ClibNtohs(unsigned short acValue);

// File status and modification time.
struct stat;
// Fills the status record of the file at the path (links are followed).
// A file that cannot be examined raises VQCClibStatFailedEx.
void ClibStat(char const* acpPath, struct stat* apRecord);
// Sets the access and modification time of the file to the current time.
// A file that cannot be touched raises VQCClibUtimeFailedEx.
void ClibUtime(char const* acpPath);
// Fills the count bytes at the address with the byte value.
void ClibMemset(void* apTarget, int acValue, unsigned long acCount);

#endif
