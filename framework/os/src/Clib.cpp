#include "Clib.h"

#include <cstring>

int ClibStrcmp(char const* acpLeft, char const* acpRight) { return strcmp(acpLeft, acpRight); }
