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

#endif
