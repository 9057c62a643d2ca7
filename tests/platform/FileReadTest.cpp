// Reading a whole file by name: only a regular file is read, and nothing else is even opened.

#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/support/FileSystemCases.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Outcome = FileRead::Outcome;

// Tests ReadRegularFile, which reads a named file up to a byte limit and reports an Outcome, a
// reason text, the bytes and whether the name was a folder. Each test gets its own temporary
// folder from SetUp, fills it through Put, and TearDown removes it with everything in it. The
// cases cover the limit's edge, missing paths, a path below a file, and folders, fifos, links and
// devices. Other tests cover how the limit is worded, a read refused by the file's rights, and a
// race in which a thread keeps swapping the file with a device node.
class FileReadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so the template must be a writable array rather
        // than a string literal.
        char name[] = "/tmp/file-read-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string Put(const std::string& name, const std::string& bytes) const {
        const std::string path = folder + "/" + name;
        // The unnamed stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::string folder;
};

TEST_F(FileReadTest, WhatIsReadAndWhatIsNot) {
    testing_support::FifoWatch fifo(folder + "/fifo");
    ASSERT_TRUE(fifo.Made());
    // The link leads to the fifo, so the type is judged after the link is followed: NotAFile, and
    // nothing is read through it.
    fs::create_symlink(folder + "/fifo", folder + "/link to fifo");
    fs::create_directory(folder + "/folder");
    const struct {
        std::string path;
        Outcome outcome;
        std::string reason;
        std::string bytes;
    } cases[] = {
        {Put("text", "A1 B1\r\n"), Outcome::Read, "", "A1 B1\r\n"},
        {Put("empty", ""), Outcome::Read, "", ""},
        {Put("at the limit", std::string(16, 'x')), Outcome::Read, "", std::string(16, 'x')},
        {Put("over the limit", std::string(17, 'x')), Outcome::TooLarge,
         "It is larger than 16 bytes", ""},
        {folder + "/missing", Outcome::Missing, "No such file or directory", ""},
        {folder + "/missing/below", Outcome::Missing, "No such file or directory", ""},
        {Put("file", "x") + "/below", Outcome::Failed, "Not a directory", ""},
        {folder + "/folder", Outcome::NotAFile, "It is not a file", ""},
        {folder + "/fifo", Outcome::NotAFile, "It is not a file", ""},
        {folder + "/link to fifo", Outcome::NotAFile, "It is not a file", ""},
        {"/dev/null", Outcome::NotAFile, "It is not a file", ""}, // a device
    };
    for (const auto& c : cases) {
        // With a limit of 16, the 16-byte file is Read and the 17-byte one is TooLarge, so the
        // limit itself is still allowed.
        const FileRead read = ReadRegularFile(c.path, 16);
        EXPECT_EQ(read.outcome, c.outcome) << c.path;
        EXPECT_EQ(read.Reason(), c.reason) << c.path;
        EXPECT_EQ(read.bytes, c.bytes) << c.path;
        // Only the directory sets folder; the fifo, the link to it and the device report NotAFile
        // with folder false.
        EXPECT_EQ(read.folder, c.path == folder + "/folder") << c.path;
    }
    EXPECT_EQ(fifo.Readers(), 0);
}

TEST_F(FileReadTest, TheLimitInWords) {
    const std::string path = Put("big", std::string(3000, 'x'));
    const struct {
        size_t limit;
        const char* reason;
    } cases[] = {{1024, "It is larger than 1 KB"},
                 {1500, "It is larger than 1500 bytes"},
                 {size_t{64} << 20, nullptr}};
    // For the 3000-byte file, 1024 is worded as "1 KB" and 1500 stays in bytes, while a 64 MB
    // limit admits the file and leaves the reason empty.
    for (const auto& c : cases) {
        const FileRead read = ReadRegularFile(path, c.limit);
        EXPECT_EQ(read.Reason(), c.reason ? c.reason : "") << c.limit;
    }
    // Reason depends only on outcome and limit, so a hand-built FileRead checks the MB wording (64
    // << 20 = 67108864) without writing 64 MB.
    FileRead megabytes;
    megabytes.outcome = Outcome::TooLarge;
    megabytes.limit = size_t{64} << 20;
    EXPECT_EQ(megabytes.Reason(), "It is larger than 64 MB");
}

TEST_F(FileReadTest, AFileThisUserMayNotReadFailsWithItsReason) {
    const std::string path = Put("locked", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0200), 0);
    // The folder at 0755 lets the ordinary user reach the file, so the refusal comes from the
    // file's own mode 0200, which allows writing but not reading.
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    testing_support::AsOrdinaryUser user;
    if (!user.Switched()) GTEST_SKIP() << "cannot act as an ordinary user";
    const FileRead read = ReadRegularFile(path, 16);
    EXPECT_EQ(read.outcome, Outcome::Failed);
    EXPECT_EQ(read.Reason(), "Permission denied");
}

// Another thread swaps the name, again and again, between a definition and a device node (a
// block device where one can be had): the reader reads the definition or finds no file, and
// never opens the device. A watch on the node sees every open of it.
TEST_F(FileReadTest, ADeviceSwappedInForTheFileIsNeverOpened) {
    if (!testing_support::AsOrdinaryUser::Root()) GTEST_SKIP() << "a device node takes root";
    struct stat device {};
    // A block device is preferred; without one, /dev/null's character device is used instead.
    if (::stat("/dev/loop0", &device) != 0 || !S_ISBLK(device.st_mode)) {
        ASSERT_EQ(::stat("/dev/null", &device), 0);
    }
    const std::string path = Put("definition", "A1 B1\r\n");
    const std::string spare = folder + "/device";
    // The node copies the chosen device's type bits and device number, so opening it would open
    // that device.
    if (::mknod(spare.c_str(), (device.st_mode & S_IFMT) | 0600, device.st_rdev) != 0)
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_OPEN queues an event on any open of the node; the non-blocking read later returns -1 when
    // nothing was queued.
    ASSERT_GE(::inotify_add_watch(watch, spare.c_str(), IN_OPEN), 0);

    std::atomic<bool> stop{false};
    std::atomic<int> swaps{0};
    // RENAME_EXCHANGE swaps both names atomically, so the path always names either the definition
    // or the device node, never nothing.
    std::thread swapper([&] {
        while (!stop)
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    int read = 0, notAFile = 0;
    std::string other;
    for (int round = 0, seen = 0; round < 1000; ++round) {
        // Each round once the name has changed hands again: every read meets the swaps.
        while (swaps == seen) std::this_thread::yield();
        seen = swaps;
        const FileRead got = ReadRegularFile(path, 16);
        // Any result other than the whole definition, or NotAFile without the folder flag, is kept
        // once in other, with its reason and bytes.
        if (got.outcome == Outcome::Read && got.bytes == "A1 B1\r\n")
            ++read;
        else if (got.outcome == Outcome::NotAFile && !got.folder)
            ++notAFile;
        else if (other.empty())
            other = got.Reason() + " (" + got.bytes + ")";
    }
    stop = true;
    swapper.join();
    char events[4096];
    const ssize_t opened = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_LT(opened, 0) << "the device was opened";
    EXPECT_EQ(other, "");
    std::printf("%d rounds read the file, %d found the %s device, %d swaps\n", read, notAFile,
                S_ISBLK(device.st_mode) ? "block" : "character", swaps.load());
}

} // namespace
} // namespace platform
