// quv-cli: the operator's interactive client. It opens the command and status
// fifos of one module (the sensor, for example), sends each input line as one
// command and prints the module's reply, until "exit", "quit", the end of the
// input or a signal.
//
// Exchange with the module, per command: the trimmed line's bytes in one write
// on the command fifo; the reply on the status fifo is a u32 length L in host
// byte order (the text plus its NUL), then L bytes. The client reads a reply
// only up to its stated length and refuses a length past cMaxCliReplyLength. It
// waits for the reply as long as the module takes, cWaitSliceSeconds at a
// time: some commands are slow (a scope-agent status, for example) and still
// succeed; the operator ends a wait with Ctrl-C. A reply is printed as text,
// never used as a format. Clients of one module share its status fifo, so each
// exchange holds an exclusive lock on it: two clients are served one after the
// other and never read each other's reply.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "Clib.h"
#include "CliReply.h"
#include "ErrorText.h"
#include "Exceptions.h"
#include "IpcError.h"
#include "LocalBuffer.h"
#include "Log.h"
#include "NamedPipeReaderClient.h"
#include "NamedPipeWriterClient.h"
#include "Pointer.h"
#include "SystemMain.h"
#include "VQString.h"

namespace {

constexpr char const* cFile = "backend/cli/CommonCli";

// One module that the client can talk to.
struct VQSCliModule {
  VQCString mName;
  char const* mPrompt;
  VQCString mCommandFifoPath;
  VQCString mStatusFifoPath;
  char const* mLogFileName;
};

VQSCliModule const gModules[] = {
    {VQCString("sensor"), "\n[sensor]: ", VQCString("./quv-sn-command.fifo"), VQCString("./quv-sn-status.fifo"),
     "quv-sn-cli.log"},
    {VQCString("collector"), "\n[collector]: ", VQCString("/tmp/quv-cl-command.fifo"),
     VQCString("/tmp/quv-cl-status.fifo"), "quv-cl-cli.log"},
    {VQCString("sensorsimulator"), "\n[ss]: ", VQCString("/tmp/wibfsd-command.fifo"),
     VQCString("/tmp/wibfsd-output.fifo"), "quv-fsd-cli.log"},
};

// sInitCli's result for a module name that is not in the table.
constexpr int cInvalidModule = 8;
// Longest input line taken at once; longer lines come in pieces.
constexpr int cLineBufferSize = 256;
// Each wait for a reply lasts this long; the client waits again until the
// reply comes.
constexpr unsigned int cWaitSliceSeconds = 3;

VQCString gModule;
char const* gPrompt = "";
VQCString gCommandFifoPath;
VQCString gStatusFifoPath;
char const* gLogFileName = "";
VQCNamedPipeWriterClient* gCommandWriter = 0;
VQCNamedPipeReaderClient* gStatusReader = 0;
// A descriptor of the status fifo that is never read, only locked for the
// length of one exchange.
int gExchangeLock = -1;

// Writes "\n", "Error: ", the message, "\n" and a blank line to standard error.
void sPrintError(char const* acpMessage) {
  fputs("\nError: ", stderr);
  fputs(acpMessage, stderr);
  fputs("\n\n", stderr);
  fflush(stderr);
}

void sPrintModules() {
  fputs("Valid modules are:\n", stdout);
  for (VQSCliModule const& lcrModule : gModules) printf("* %s\n", lcrModule.mName.get());
}

void sPrintUsage(char const* acpProgram) { printf("\nUSAGE: %s <module> | help\n", acpProgram); }

// Holds the exchange lock for one command, or for the opening of the status
// fifo (whose open drops the bytes waiting there, which may be another
// client's reply in flight). Another client may hold it for its own exchange,
// however long that takes: the lock is waited for without a limit, like the
// reply.
class VQCExchangeLock {
 public:
  VQCExchangeLock() : mHeld(false) {
    int lResult;
    do {
      lResult = flock(gExchangeLock, LOCK_EX);
    } while (lResult != 0 && errno == EINTR);
    if (lResult != 0) {
      VQ_LOG(VQLL_Error, "-E-", "VQCExchangeLock", cFile, "Cannot lock the status pipe: %s", OsErrorText(errno).get());
      return;
    }
    mHeld = true;
  }
  ~VQCExchangeLock() {
    if (mHeld) flock(gExchangeLock, LOCK_UN);
  }
  VQCExchangeLock(VQCExchangeLock const&) = delete;
  VQCExchangeLock& operator=(VQCExchangeLock const&) = delete;
  bool isHeld() const { return mHeld; }

 private:
  bool mHeld;
};

int openHandle() {
  VQ_TRACE("openHandle", cFile, "Entered");
  try {
    gCommandWriter = new (std::nothrow) VQCNamedPipeWriterClient(gCommandFifoPath, 2);
    gStatusReader = new (std::nothrow) VQCNamedPipeReaderClient(gStatusFifoPath, 1);
    if (gCommandWriter == 0 || gStatusReader == 0) throw VQCNoMemoryEx("Out of Memory", VQEC_NoMemory);
    gCommandWriter->open();
    char lMessage[VQCException::cMessageSize];
    gExchangeLock = open(gStatusFifoPath.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (gExchangeLock < 0) {
      snprintf(lMessage, sizeof lMessage, "Cannot open fifo '%s' for locking: %s", gStatusFifoPath.get(),
               OsErrorText(errno).get());
      throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
    }
    VQCExchangeLock lLock;
    if (!lLock.isHeld()) {
      snprintf(lMessage, sizeof lMessage, "Cannot lock fifo '%s'", gStatusFifoPath.get());
      throw VQCOpenFailedEx(lMessage, VQEC_OpenFailed);
    }
    gStatusReader->open();
  } catch (VQCOsException const& lcrEx) {
    VQ_LOG(VQLL_Error, "-E-", "openHandle", cFile, "Error at opening the pipe, error : %s", lcrEx.what());
    VQ_TRACE("openHandle", cFile, "Left");
    return int(lcrEx.getCode());
  }
  VQ_TRACE("openHandle", cFile, "Left");
  return 0;
}

void closeHandle() {
  VQ_TRACE("closeHandle", cFile, "Entered");
  VQ_LOG(VQLL_Trace, "-T-", "closeHandle", cFile, "Closing the pipes");
  try {
    if (gCommandWriter != 0) gCommandWriter->close();
    if (gStatusReader != 0) gStatusReader->close();
  } catch (VQCCloseFailedEx const&) {
    VQ_LOG(VQLL_Trace, "-T-", "closeHandle", cFile, "Failed to close the pipe");
  }
  delete gCommandWriter;
  gCommandWriter = 0;
  delete gStatusReader;
  gStatusReader = 0;
  if (gExchangeLock >= 0) close(gExchangeLock);
  gExchangeLock = -1;
  VQ_TRACE("closeHandle", cFile, "Left");
}

// Runs in signal context, so it does only what is safe there: it says why the
// client ends and leaves at once. The descriptors close with the process; the
// fifos are the module's and stay.
void handlesignal(int acSignal) {
  static char const scMessage[] = "\nReceived signal. Exiting..\n\n";
  ssize_t lIgnored = write(STDOUT_FILENO, scMessage, sizeof scMessage - 1);
  (void)lIgnored;
  (void)acSignal;
  _exit(0);
}

int sInitCli(VQCString const& acrModule) {
  VQ_TRACE("sInitCli", cFile, "Entered");
  VQ_LOG(VQLL_Trace, "-T-", "sInitCli", cFile, "Going to set the Module and CLI prompt");
  VQSCliModule const* lpModule = 0;
  for (VQSCliModule const& lcrModule : gModules) {
    if (lcrModule.mName == acrModule) {
      lpModule = &lcrModule;
      break;
    }
  }
  if (lpModule == 0) {
    fputs("\nError: ", stderr);
    fprintf(stderr, "Invalid module '%s' specified\n", acrModule.get());
    fputs("\n", stderr);
    fflush(stderr);
    sPrintModules();
    fflush(stdout);
    VQ_TRACE("sInitCli", cFile, "Left");
    return cInvalidModule;
  }
  gModule = lpModule->mName;
  gPrompt = lpModule->mPrompt;
  gCommandFifoPath = lpModule->mCommandFifoPath;
  gStatusFifoPath = lpModule->mStatusFifoPath;
  gLogFileName = lpModule->mLogFileName;
  if (gModule == "sensor") {
    char const* lpInstallDir = ClibGetenv("QUV_INSTALL_DIR");
    if (lpInstallDir != 0) {
      gCommandFifoPath = VQCString(lpInstallDir) + "/quv-sn-command.fifo";
      gStatusFifoPath = VQCString(lpInstallDir) + "/quv-sn-status.fifo";
    }
  }

  setLogCode(255);
  try {
    CreateLogger(gLogFileName);
  } catch (VQCException const& lcrEx) {
    VQ_LOG(VQLL_Error, "-E-", "sInitCli", cFile, "Error at initializing the log file: %s", lcrEx.what());
    fputs("\nError: ", stderr);
    fprintf(stderr, "Failed to initialize log file: %s\n", gLogFileName);
    fputs("\n", stderr);
    VQ_TRACE("sInitCli", cFile, "Left");
    return 1;
  }
  VQ_LOG(VQLL_Trace, "-T-", "sInitCli", cFile, "CLI log file is set to: %s", gLogFileName);
  VQ_LOG(VQLL_Trace, "-T-", "sInitCli", cFile, "CLI Module set to: %s", gModule.get());
  VQ_LOG(VQLL_Trace, "-T-", "sInitCli", cFile, "CLI Prompt set to: %s", gPrompt);

  VQ_LOG(VQLL_Trace, "-T-", "sInitCli", cFile, "Going to set signal handlers for clean-up on exit");
  try {
    RegisterSignalHandler(SIGINT, handlesignal);
    RegisterSignalHandler(SIGTERM, handlesignal);
    RegisterSignalHandler(SIGHUP, handlesignal);
  } catch (VQCRegisterFailedEx const&) {
    sPrintError("Failed to register signals");
    VQ_TRACE("sInitCli", cFile, "Left");
    return 1;
  }

  if (openHandle() != 0) {
    VQ_LOG(VQLL_Error, "-E-", "sInitCli", cFile, "Error at opening the pipes");
    sPrintError("Failed to initialize IPC");
    VQ_TRACE("sInitCli", cFile, "Left");
    return 1;
  }
  VQ_TRACE("sInitCli", cFile, "Left");
  return 0;
}

// Prints the prompt and reads one line (at most 255 characters) into arLine.
// False at the end of the input.
bool sReadCommandLine(VQCString& arLine) {
  VQ_TRACE("sReadCommandLine", cFile, "Entered");
  fputs(gPrompt, stdout);
  fflush(stdout);
  char lBuffer[cLineBufferSize];
  memset(lBuffer, 0, sizeof lBuffer);
  bool const lRead = ClibFgets(lBuffer, cLineBufferSize, stdin) != 0;
  if (lRead && lBuffer[0] != '\0') arLine += lBuffer;
  VQ_TRACE("sReadCommandLine", cFile, "Left");
  return lRead;
}

// Bytes waiting on the status fifo before a command is sent belong to an
// earlier command whose reply came after the client stopped waiting; they are
// dropped so that the next reply read is the next command's.
void sDropStaleReplies() {
  unsigned char lScratch[512];
  for (;;) {
    try {
      gStatusReader->waitForActivity(0);
    } catch (VQCTimeOutEx const&) {
      return;
    }
    VQCPointer<VQCBuffer> lBuffer(new (std::nothrow) VQCLocalBuffer(lScratch, sizeof lScratch), VQPST_Individual,
                                  VQPAT_New);
    unsigned int lCount = 0;
    gStatusReader->read(lBuffer, lCount);
    VQ_LOG(VQLL_Warning, "-W-", "sDropStaleReplies", cFile, "Dropped %u bytes of a late reply", lCount);
  }
}

// Waits for the reply, cWaitSliceSeconds at a time, for as long as it takes.
void sWaitForReply() {
  for (;;) {
    try {
      gStatusReader->waitForActivity(cWaitSliceSeconds);
      return;
    } catch (VQCTimeOutEx const&) {
      VQ_LOG(VQLL_Trace, "-T-", "processCmd", cFile, "No response yet. Continuing to wait");
    }
  }
}

// The steps of one command exchange under the exchange lock: 0, or the error
// code of the failure.
int sExchange(VQCString const& acrCommand) {
  VQCExchangeLock lLock;
  if (!lLock.isHeld()) return VQEC_Invalid;
  try {
    sDropStaleReplies();
    VQCPointer<VQCBuffer> lCommand(
        new (std::nothrow) VQCLocalBuffer(reinterpret_cast<unsigned char const*>(acrCommand.get()), acrCommand.size()),
        VQPST_Individual, VQPAT_New);
    VQ_LOG(VQLL_Trace, "-T-", "processCmd", cFile, "Writing the command to the command pipe");
    unsigned int lWritten = 0;
    gCommandWriter->write(lCommand, lWritten);

    sWaitForReply();
    VQ_LOG(VQLL_Trace, "-T-", "processCmd", cFile, "Received Response");
    VQ_LOG(VQLL_Trace, "-T-", "processCmd", cFile, "Get length of data by reading first 4 bytes");
    unsigned int const lLength = VQReadCliReplyLength(*gStatusReader);
    VQ_LOG(VQLL_Trace, "-T-", "processCmd", cFile, "Data length is '%u' bytes. Going to read Data", lLength);
    if (!VQIsCliReplyLengthValid(lLength)) {
      VQ_LOG(VQLL_Error, "-E-", "processCmd", cFile, "Refusing a reply of %u bytes (1 to %u allowed)", lLength,
             cMaxCliReplyLength);
      char lMessage[128];
      snprintf(lMessage, sizeof lMessage, "Refused a reply of %u bytes: a reply holds 1 to %u bytes", lLength,
               cMaxCliReplyLength);
      sPrintError(lMessage);
      // What follows the bad length is not a reply the client can find the
      // end of; it is dropped before the next command.
      return VQEC_Invalid;
    }
    VQReadAndPrintCliReply(*gStatusReader, lLength, stdout);
  } catch (VQCWriteFailedEx const& lcrEx) {
    VQ_LOG(VQLL_Error, "-E-", "processCmd", cFile, "Error at writing the command, error: %s", lcrEx.what());
    return int(lcrEx.getCode());
  } catch (VQCReadFailedEx const& lcrEx) {
    VQ_LOG(VQLL_Error, "-E-", "processCmd", cFile, "Error at reading from the status pipe, error: %s", lcrEx.what());
    return int(lcrEx.getCode());
  } catch (VQCTimeOutEx const& lcrEx) {
    // The reply stopped in the middle.
    VQ_LOG(VQLL_Error, "-E-", "processCmd", cFile, "Error at reading from the status pipe, error: %s", lcrEx.what());
    return int(lcrEx.getCode());
  }
  return 0;
}

// One command exchange: 0, or the error code of the failure.
int processCmd(VQCString const& acrCommand) {
  VQ_TRACE("processCmd", cFile, "Entered");
  int const lResult = sExchange(acrCommand);
  VQ_TRACE("processCmd", cFile, "Left");
  return lResult;
}

// The input loop; returns on "exit", "quit" or the end of the input.
void sRunCli() {
  VQ_TRACE("sRunCli", cFile, "Entered");
  VQ_LOG(VQLL_Trace, "-T-", "sRunCli", cFile, "Going to keep waiting for user input in a infinite loop");
  for (;;) {
    VQCString lLine;
    if (!sReadCommandLine(lLine)) {
      VQ_LOG(VQLL_Assert, "-H-", "sRunCli", cFile, "End of input; cli going down");
      break;
    }
    unsigned int lFirst = lLine.find_first_not_of(" \t\n");
    if (lFirst == 0xFFFFFFFFu) {
      VQ_LOG(VQLL_Trace, "-T-", "sRunCli", cFile, "No input from user. Keep looking ...");
      continue;
    }
    VQCString lTrimmed;
    lLine.substr(lTrimmed, lFirst, lLine.size() - lFirst);
    unsigned int lLast = lTrimmed.find_last_not_of("\n\t ");
    VQCString lCommand;
    lTrimmed.substr(lCommand, 0, lLast + 1);
    VQ_LOG(VQLL_Trace, "-T-", "sRunCli", cFile, "The User Input is : %s", lCommand.get());
    if (lCommand == "exit" || lCommand == "quit") {
      VQ_LOG(VQLL_Assert, "-H-", "sRunCli", cFile, "cli going down");
      break;
    }
    if (processCmd(lCommand) != 0) {
      VQ_LOG(VQLL_Error, "-E-", "sRunCli", cFile, "Command processing failed");
      sPrintError("Command processing failed");
    }
  }
  VQ_TRACE("sRunCli", cFile, "Left");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    sPrintUsage(argv[0]);
    fputs("\n", stdout);
    return 0;
  }
  if (strcasecmp(argv[1], "help") == 0) {
    sPrintUsage(argv[0]);
    sPrintModules();
    fputs("\n", stdout);
    return 0;
  }
  int lStatus = 0;
  try {
    VQ_TRACE("main", cFile, "Entered");
    VQ_LOG(VQLL_Trace, "-T-", "main", cFile, "Going to Initialize the CLI environment");
    if (sInitCli(VQCString(argv[1])) != 0) {
      sPrintError("Cli failed to initialize");
      closeHandle();
      VQ_TRACE("main", cFile, "Left");
      LogFlush();
      return 1;
    }
    VQ_LOG(VQLL_Trace, "-T-", "main", cFile, "Going to invoke CLI");
    sRunCli();
  } catch (VQCException const& lcrEx) {
    // Failures outside a command exchange (the input cannot be read, no
    // memory) end the client with their message.
    VQ_LOG(VQLL_Assert, "-H-", "main", cFile, "cli failed: %s", lcrEx.what());
    sPrintError(lcrEx.what());
    lStatus = 1;
  }
  closeHandle();
  fputs("\nexiting...\n\n", stdout);
  fflush(stdout);
  VQ_TRACE("main", cFile, "Left");
  LogFlush();
  return lStatus;
}
