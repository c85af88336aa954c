// The C-library file wrappers of the framework.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Clib.h"
#include "Exceptions.h"
#include "TestSupport.h"

TEST(ClibFiles, WriteAppendReadAndClose) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("data");
  EXPECT_THROW(ClibFopen(lPath.c_str(), VQFM_Read), VQCOpenFailedEx);

  FILE* lpFile = ClibFopen(lPath.c_str(), 2);
  EXPECT_EQ(4, ClibFprintf(lpFile, "%s\n", "one"));
  ClibFclose(lpFile);
  struct stat lInfo;
  ASSERT_EQ(0, stat(lPath.c_str(), &lInfo));
  EXPECT_EQ(0600u, lInfo.st_mode & 0777);

  lpFile = ClibFopen(lPath.c_str(), VQFM_Append);
  EXPECT_EQ(1u, ClibFwrite("two\n", 4, 1, lpFile));
  ClibFclose(lpFile);
  EXPECT_EQ("one\ntwo\n", quvtest::readFile(lPath));

  lpFile = ClibFopen(lPath.c_str(), VQFM_Read);
  char lLine[256] = {};
  ASSERT_NE(nullptr, ClibFgets(lLine, sizeof lLine, lpFile));
  EXPECT_STREQ("one\n", lLine);
  ASSERT_NE(nullptr, ClibFgets(lLine, sizeof lLine, lpFile));
  EXPECT_STREQ("two\n", lLine);
  EXPECT_EQ(nullptr, ClibFgets(lLine, sizeof lLine, lpFile));
  ClibFclose(lpFile);

  // Writing replaces the content.
  lpFile = ClibFopen(lPath.c_str(), VQFM_Write);
  ClibFclose(lpFile);
  EXPECT_EQ("", quvtest::readFile(lPath));
  EXPECT_THROW(ClibFopen(lPath.c_str(), 3), VQCInvalidEx);
}

TEST(ClibFiles, ALinkIsNeverFollowed) {
  quvtest::TempDir lDir;
  std::string lTarget = lDir.file("target");
  std::string lLink = lDir.file("link");
  FILE* lpFile = ClibFopen(lTarget.c_str(), VQFM_Write);
  ClibFprintf(lpFile, "keep");
  ClibFclose(lpFile);
  ASSERT_EQ(0, symlink(lTarget.c_str(), lLink.c_str()));
  for (unsigned int lMode : {1u, 2u, 4u}) EXPECT_THROW(ClibFopen(lLink.c_str(), lMode), VQCOpenFailedEx) << lMode;
  EXPECT_EQ("keep", quvtest::readFile(lTarget));
}

TEST(ClibFiles, MkdirGetenvAndStrcpy) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("run");
  ClibMkdir(lPath.c_str(), 0700);
  EXPECT_THROW(ClibMkdir(lPath.c_str(), 0700), VQCExistsEx);
  EXPECT_THROW(ClibMkdir(lDir.file("no/such").c_str(), 0700), VQCOpenFailedEx);

  setenv("QUV_CLIB_TEST", "value", 1);
  EXPECT_STREQ("value", ClibGetenv("QUV_CLIB_TEST"));
  unsetenv("QUV_CLIB_TEST");
  EXPECT_EQ(nullptr, ClibGetenv("QUV_CLIB_TEST"));

  char lTarget[8];
  EXPECT_EQ(lTarget, ClibStrcpy(lTarget, "/tmp"));
  EXPECT_STREQ("/tmp", lTarget);
}

// Writing in a shared directory: only a regular file of this user is written;
// a fifo or another user's file at the path is refused at once and left as it was.
TEST(ClibFiles, WritingTakesOnlyARegularFileOfThisUser) {
  quvtest::TempDir lDir;
  std::string lFifo = lDir.file("fifo");
  ASSERT_EQ(0, mkfifo(lFifo.c_str(), 0666));
  std::string lForeign = lDir.file("foreign");
  FILE* lpFile = ClibFopen(lForeign.c_str(), VQFM_Write);
  ClibFprintf(lpFile, "theirs");
  ClibFclose(lpFile);
  bool lCanChown = chown(lForeign.c_str(), geteuid() + 1, getegid()) == 0;
  for (unsigned int lMode : {2u, 4u}) {
    EXPECT_THROW(ClibFopen(lFifo.c_str(), lMode), VQCOpenFailedEx) << lMode;
    if (lCanChown) {
      EXPECT_THROW(ClibFopen(lForeign.c_str(), lMode), VQCOpenFailedEx) << lMode;
    }
  }
  if (lCanChown) {
    EXPECT_EQ("theirs", quvtest::readFile(lForeign));
  }
}

// Reading takes only a regular file: a fifo with a writer that never writes,
// a directory or a device at the path is refused at once instead of holding
// the reader or failing at its first read. A /proc file is a regular file.
TEST(ClibFiles, ReadingTakesOnlyARegularFile) {
  quvtest::TempDir lDir;
  std::string lFifo = lDir.file("fifo");
  ASSERT_EQ(0, mkfifo(lFifo.c_str(), 0600));
  // The writer end held open: a reader that got the fifo would wait in read.
  int lReadEnd = open(lFifo.c_str(), O_RDONLY | O_NONBLOCK);
  int lWriteEnd = open(lFifo.c_str(), O_WRONLY);
  ASSERT_GE(lWriteEnd, 0);
  std::string lDirectory = lDir.file("directory");
  ASSERT_EQ(0, mkdir(lDirectory.c_str(), 0700));
  for (std::string const& lrPath : {lFifo, lDirectory, std::string("/dev/null")}) {
    try {
      FILE* lpFile = ClibFopen(lrPath.c_str(), VQFM_Read);
      ClibFclose(lpFile);
      ADD_FAILURE() << lrPath << " was opened for reading";
    } catch (VQCOpenFailedEx const& acrException) {
      EXPECT_EQ(lrPath + " is not a regular file; refusing to read it", acrException.what());
    }
  }
  close(lWriteEnd);
  close(lReadEnd);
  FILE* lpProc = ClibFopen("/proc/diskstats", VQFM_Read);
  ClibFclose(lpProc);
}

// The sampler keeps a /proc file open without looking at its path again; any
// other file is looked at, since a rename can put another file in its place.
TEST(ClibFiles, AProcFileIsToldFromAFileThatCanBeReplaced) {
  quvtest::TempDir lDir;
  std::string lPath = lDir.file("diskstats");
  FILE* lpFile = ClibFopen(lPath.c_str(), VQFM_Write);
  ClibFclose(lpFile);
  struct stat lStatus;
  int lFd = ClibOpenForReading(lPath.c_str(), &lStatus);
  EXPECT_FALSE(ClibIsProcFile(lFd));
  ClibClose(lFd);
  lFd = ClibOpenForReading("/proc/diskstats", &lStatus);
  EXPECT_TRUE(ClibIsProcFile(lFd));
  ClibClose(lFd);
  EXPECT_FALSE(ClibIsProcFile(-1));
}
