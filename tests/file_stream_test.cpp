/*
 * Tests TFileStream in a scratch folder that each test makes current, so relative names land there
 * and directory counts show leftover files. Failed opens throw EFOpenError or EFCreateError with
 * the name exactly as given, and backslash names reach subfolders. A create writes aside and
 * replaces the target only at Commit. A file already open refuses a second open, even from another
 * process. Reading accepts only regular files, and Write reports short counts.
 */
#include "platform/file_stream.h"

#include <filesystem>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/exception.h"
#include "tests/support/scratch_directory.h"

namespace {

class FileStreamTest : public ::testing::Test {
protected:
    ScratchDirectory dir_;
    // here_ is built from dir_.Path(), so dir_ must stay declared first: members are initialised
    // in declaration order.
    CurrentDirectory here_{dir_.Path()};
};

// Runs body in a child process and gives its exit status (or -1 for a signal).
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    // _exit ends the child without running exit handlers or the parent's copied test state; only
    // the low 8 bits of body's result survive into the status.
    if (child == 0) _exit(body());
    int status = 0;
    // A failed fork, a wait that fails, or a child killed by a signal all give -1, which no body
    // result can produce.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

struct OpenFailure {
    std::string name;
    uint32_t mode;
    std::string message;
};

TEST_F(FileStreamTest, FailedOpensNameTheFileAsGiven) {
    ASSERT_EQ(mkdir("dir", 0755), 0);
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // The empty name still yields the prefix with its trailing space, and backslashes are kept in
    // the message rather than shown as slashes.
    const std::vector<OpenFailure> cases = {
        {"x", fmOpenRead, "Cannot open file x"},
        {"sub\\missing", fmOpenRead, "Cannot open file sub\\missing"},
        {"nodir/x", fmCreate, "Cannot create file nodir/x"},
        {"nodir\\x", fmCreate, "Cannot create file nodir\\x"},
        {"dir", fmOpenRead, "Cannot open file dir"},
        {"dir", fmCreate, "Cannot create file dir"},
        {"", fmOpenRead, "Cannot open file "},
    };
    for (const OpenFailure& c : cases) {
        try {
            TFileStream stream(c.name, c.mode);
            ADD_FAILURE() << "opened " << c.name;
        } catch (const EFOpenError& error) {
            // Each catch also checks that the exception type matches the mode: read opens must
            // throw EFOpenError, creates EFCreateError.
            EXPECT_EQ(c.mode, fmOpenRead) << c.name;
            EXPECT_EQ(error.Message, c.message);
        } catch (const EFCreateError& error) {
            EXPECT_EQ(c.mode, fmCreate) << c.name;
            EXPECT_EQ(error.Message, c.message);
        }
    }
    struct stat info {};
    EXPECT_NE(stat("x", &info), 0) << "opening for reading created the file";
}

TEST_F(FileStreamTest, WritesAndReadsThroughBackslashNames) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    {
        TFileStream out("sub\\f.bin", fmCreate);
        EXPECT_EQ(out.Write("hello", 5), 5);
        out.Commit();
    }
    EXPECT_EQ(ReadFileBytes("sub/f.bin"), "hello");
    TFileStream in("sub\\f.bin", fmOpenRead);
    char buffer[16] = {};
    // Reads return the bytes actually delivered: 3, then only 2 of the 10 asked for, then 0 at the
    // end of the file.
    EXPECT_EQ(in.Read(buffer, 3), 3);
    EXPECT_EQ(in.Read(buffer + 3, 10), 2);
    EXPECT_EQ(in.Read(buffer, 10), 0);
    EXPECT_EQ(std::string(buffer, 5), "hello");
}

// The old file stays as it was until the commit puts the new one in its
// place, keeping the old one's mode; a new file gets 0666 less the umask.
TEST_F(FileStreamTest, CreateReplacesTheFileOnlyAtCommit) {
    WriteFileBytes("old", std::string(100, 'o'));
    ASSERT_EQ(chmod("old", 0604), 0);
    // The new file gets 0666 & ~022 = 0644; under the later umask 027, "other" gets 0666 & ~027 =
    // 0640.
    const mode_t previous = umask(022);
    {
        TFileStream stream("old", fmCreate);
        TFileStream fresh("fresh", fmCreate);
        EXPECT_EQ(stream.Write("new", 3), 3);
        EXPECT_EQ(ReadFileBytes("old"), std::string(100, 'o'));
        stream.Commit();
        fresh.Commit();
        // Never committed, so leaving the block discards it and no "dropped" file remains.
        TFileStream dropped("dropped", fmCreate);
        EXPECT_EQ(dropped.Write("never", 5), 5);
    }
    umask(027);
    {
        TFileStream stream("other", fmCreate);
        stream.Commit();
    }
    umask(previous);
    EXPECT_EQ(ReadFileBytes("old"), "new");
    struct stat info {};
    ASSERT_EQ(stat("old", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    ASSERT_EQ(stat("fresh", &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    ASSERT_EQ(stat("other", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_NE(stat("dropped", &info), 0) << "an uncommitted stream left its file";
    // Exactly old, fresh and other remain: no side file from a write or a dropped stream is left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 3);
}

TEST_F(FileStreamTest, NoSecondOpenSucceedsWhileOneIsOpen) {
    WriteFileBytes("f", "abc");
    {
        TFileStream first("f", fmCreate);
        ASSERT_EQ(first.Write("xyz", 3), 3);
        EXPECT_THROW(TFileStream("f", fmOpenRead), EFOpenError);
        EXPECT_THROW(TFileStream("f", fmCreate), EFCreateError);
        // Nor from another process.
        EXPECT_EQ(InChild([] {
                      try {
                          TFileStream other("f", fmOpenRead);
                      } catch (const EFOpenError&) {
                          return 0;
                      }
                      return 1;
                  }),
                  0);
        // The refused create truncated nothing.
        EXPECT_EQ(ReadFileBytes("f"), "abc");
    }
    {
        // Two readers are refused too: any open stream excludes every other.
        TFileStream reader("f", fmOpenRead);
        EXPECT_THROW(TFileStream("f", fmOpenRead), EFOpenError);
    }
    // Closing lets the file go.
    TFileStream again("f", fmOpenRead);
    char buffer[3];
    EXPECT_EQ(again.Read(buffer, 3), 3);
}

// Only regular files are read: a FIFO or a device would make the reader
// wait for a writer, or for ever.
TEST_F(FileStreamTest, OnlyRegularFilesAreOpenedForReading) {
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    // Held open for writing, so that a read would wait for its bytes.
    const int writer = open("pipe", O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    for (const char* name : {"pipe", "/dev/zero", "/dev/null"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
    }
    close(writer);
}

TEST_F(FileStreamTest, WriteReportsTheBytesActuallyWritten) {
    // A file-size limit of 20 bytes: the 28-byte write stops short.
    EXPECT_EQ(InChild([] {
                  // With SIGXFSZ ignored, a write past the limit fails instead of killing the
                  // child, so the status stays meaningful.
                  std::signal(SIGXFSZ, SIG_IGN);
                  const rlimit limit{20, 20};
                  // Codes 100 to 103 tell which step went wrong; only the expected Commit failure
                  // returns 0.
                  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 100;
                  try {
                      TFileStream stream("limited", fmCreate);
                      const std::string bytes(28, 'w');
                      const int32_t first = stream.Write(bytes.data(), 28);
                      const int32_t second = stream.Write(bytes.data(), 8);
                      if (first != 20 || second != 0) return 101;
                      stream.Commit();
                      return 102;
                  } catch (const EFCreateError& error) {
                      return error.Message == "Cannot create file limited" ? 0 : 103;
                  }
              }),
              0);
    // The failed commit left nothing: neither "limited" nor its side file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 0);
}

}  // namespace
