// The string comparison wrapper. It lives with the base objects because the
// string class compares through it, and the base library links nothing above
// itself; Clib.h (framework/os) declares it for its other callers too.
#ifndef VQ_FRAMEWORK_STRINGCOMPARE_H
#define VQ_FRAMEWORK_STRINGCOMPARE_H

// 0 exactly when the two NUL-terminated texts have the same characters;
// otherwise the sign of the first differing byte, taken unsigned.
int ClibStrcmp(char const* acpLeft, char const* acpRight);

#endif
