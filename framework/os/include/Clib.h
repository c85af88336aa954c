// Thin wrappers over the C library. Failures are reported as exceptions of the
// VQCClibEx branch.
#ifndef VQ_FRAMEWORK_CLIB_H
#define VQ_FRAMEWORK_CLIB_H

#include <cstdio>

#include "StringCompare.h"  // ClibStrcmp
// As ClibStrcmp, with upper- and lower-case ASCII letters taken as equal. The
// texts are compared whole, whatever their length.
int ClibStrcasecmp(char const* acpLeft, char const* acpRight);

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

// The value of an environment variable, 0 when it is not set.
char const* ClibGetenv(char const* acpName);
// Copies the NUL-terminated text into the target, which must have room.
char* ClibStrcpy(char* apTarget, char const* acpSource);
// Creates a directory with the mode (less the umask). VQCExistsEx when the
// path exists; VQCOpenFailedEx for any other failure.
void ClibMkdir(char const* acpPath, unsigned int acMode);

// Modes of ClibFopen.
enum VQEFileMode : unsigned int {
  VQFM_Read = 1,    // reading from the start
  VQFM_Write = 2,   // writing an empty file: created (mode 0600) or truncated
  VQFM_Append = 4   // appending at the end: created (mode 0600) when absent
};
// Opens a file in one of the modes, never through a symbolic link (files of
// the daemons may lie in shared directories). Reading takes only a regular
// file (a /proc file counts as one); writing and appending only a regular
// file of this user (a new file is made with mode 0600). Anything else at the
// path (a fifo, a directory, a device, for writing another user's file) is
// refused without blocking and left unchanged. VQCOpenFailedEx on failure.
FILE* ClibFopen(char const* acpPath, unsigned int acMode);
// Closes the file; VQCCloseFailedEx when buffered data cannot be written.
void ClibFclose(FILE* apFile);
// For a file read again and again from its start (the sampler's diskstats):
// opens it for reading as ClibFopen does and returns the descriptor, with
// the file's status in apRecord when given; VQCOpenFailedEx on failure.
int ClibOpenForReading(char const* acpPath, struct stat* apRecord);
// Whether the path, not followed if it is a link, still names the file whose
// status was taken at the open (false when it names nothing).
bool ClibNamesFile(char const* acpPath, struct stat const& acrRecord);
// Whether the descriptor reads a file the kernel makes in /proc. No rename
// or unlink can put another file at such a path, so a descriptor held open
// on it need not be checked against its path.
bool ClibIsProcFile(int acFd);
// Reads up to size bytes at the offset, as pread(2): the count read, 0 at the
// end of the file. VQCReadFailedEx on a read error; an interrupted read is
// retried.
unsigned long ClibPread(int acFd, void* apBuffer, unsigned long acSize, unsigned long long acOffset);
// Closes a descriptor of ClibOpenForReading; a negative one is left alone.
void ClibClose(int acFd);
// Reads one line of at most size - 1 characters, as fgets; 0 at the end of
// the file. VQCReadFailedEx on a read error.
char* ClibFgets(char* apBuffer, int acSize, FILE* apFile);
// As fprintf and fwrite; VQCWriteFailedEx on a write error.
int ClibFprintf(FILE* apFile, char const* acpFormat, ...) __attribute__((format(printf, 2, 3)));
unsigned long ClibFwrite(void const* acpData, unsigned long acSize, unsigned long acCount, FILE* apFile);

#endif
