/*
 * Maps message type numbers, requests and responses alike, to names, with "Unknown" for gaps and
 * for numbers beyond the table.
 */
#include "NapTypes.h"

// The position is the type number, so a new name replaces the "Unknown" in its slot. There are 25
// strings, for 0 to 24; a larger count in the declaration would leave null pointers at the end.
char const* const gcNapMessageTypeStrings[gcNapMessageTypeCount] = {
    "Unknown",                 // 0
    "Handshake",               // 1
    "SetLatencyParams",        // 2
    "SetScopeParams",          // 3
    "GetData",                 // 4
    "SetCollectionPeriod",     // 5
    "PauseReporting",          // 6
    "ResumeReporting",         // 7
    "Unknown",                 // 8
    "Unknown",                 // 9
    "Unknown",                 // 10
    "Unknown",                 // 11
    "Unknown",                 // 12
    "Unknown",                 // 13
    "Unknown",                 // 14
    "Unknown",                 // 15
    "Unknown",                 // 16
    "HandshakeResponse",       // 17
    "SuccessResponse",         // 18
    "FailureResponse",         // 19
    "NotAvailableResponse",    // 20
    "ReservedResponse",        // 21
    "OutOfSequenceResponse",   // 22
    "CapturedDataResponse",    // 23
    "EndOfDataResponse"        // 24
};

char const* NapMessageTypeString(unsigned int acType) {
  return acType < gcNapMessageTypeCount ? gcNapMessageTypeStrings[acType] : "Unknown";
}
