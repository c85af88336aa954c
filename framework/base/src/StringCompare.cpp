// The string comparison wrapper, kept in the base library so that the string
// class needs nothing from the operating-system wrappers above it.
#include "StringCompare.h"

#include <cstring>

int ClibStrcmp(char const* acpLeft, char const* acpRight) { return strcmp(acpLeft, acpRight); }
