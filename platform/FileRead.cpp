#include "platform/FileRead.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <thread>

namespace platform {

namespace {

FileRead Outcome(FileRead::Outcome outcome, size_t limit, int error = 0) {
    FileRead read;
    read.outcome = outcome;
    read.error = error;
    read.limit = limit;
    return read;
}

FileRead NotAFile(const struct stat& st, size_t limit) {
    FileRead read = Outcome(FileRead::Outcome::NotAFile, limit);
    read.folder = S_ISDIR(st.st_mode);
    return read;
}

std::string Size(size_t bytes) {
    constexpr size_t Kilo = 1024, Mega = Kilo * Kilo;
    if (bytes >= Mega && bytes % Mega == 0) return std::to_string(bytes / Mega) + " MB";
    if (bytes >= Kilo && bytes % Kilo == 0) return std::to_string(bytes / Kilo) + " KB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::string FileRead::Reason() const {
    switch (outcome) {
    case Outcome::Read:
        return {};
    case Outcome::NotAFile:
        return "It is not a file";
    case Outcome::TooLarge:
        return "It is larger than " + Size(limit);
    case Outcome::Missing:
    case Outcome::Failed:
        break;
    }
    return std::strerror(error);
}

namespace {

// Opens for reading the regular file that `at` (opened with O_PATH) is, through that very
// descriptor: its entry in /proc leads to the file opened, not to whatever holds the name now.
// Without /proc, the name is opened again and must still be that file. -1 with errno set.
int OpenToRead(int at, const std::string& path, const struct stat& looked) {
    constexpr int Flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const std::string proc = "/proc/self/fd/" + std::to_string(at);
    int fd = ::open(proc.c_str(), Flags);
    // The entry of an open descriptor is there while /proc is: ENOENT tells there is no /proc.
    if (fd < 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0)
        fd = ::open(path.c_str(), Flags);
    if (fd < 0) return -1;
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || opened.st_dev != looked.st_dev ||
        opened.st_ino != looked.st_ino) {
        ::close(fd);
        errno = ENOENT; // another file has the name by now
        return -1;
    }
    return fd;
}

FileRead ReadRegular(const std::string& path, size_t mostBytes,
                     std::optional<std::chrono::steady_clock::time_point> lockBy) {
    // Opened first without reading (O_PATH): no FIFO is waited for and no device acts on it.
    // What was opened is looked at, and only a regular file is then opened to be read.
    const int at = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (at < 0)
        return Outcome(errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Failed,
                       mostBytes, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeAt{at};
    struct stat st {};
    if (::fstat(at, &st) != 0) return Outcome(FileRead::Outcome::Failed, mostBytes, errno);
    if (!S_ISREG(st.st_mode)) return NotAFile(st, mostBytes);

    const int fd = OpenToRead(at, path, st);
    if (fd < 0)
        return Outcome(errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Failed,
                       mostBytes, errno);
    Closer closer{fd};
    // A regular file it is: reads wait for the disk as they should.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (lockBy) {
        auto pause = std::chrono::milliseconds(1);
        while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) break; // no locks here
            if (std::chrono::steady_clock::now() >= *lockBy)
                return Outcome(FileRead::Outcome::Failed, mostBytes, EWOULDBLOCK);
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(5));
        }
        // The size once the save that held it is done.
        if (::fstat(fd, &st) != 0) return Outcome(FileRead::Outcome::Failed, mostBytes, errno);
    }

    if (static_cast<uintmax_t>(st.st_size) > mostBytes)
        return Outcome(FileRead::Outcome::TooLarge, mostBytes);

    FileRead read = Outcome(FileRead::Outcome::Read, mostBytes);
    // Straight into the text at the size the file has; one byte beyond the limit tells a file
    // that is too large, however it grows meanwhile.
    const size_t cap = mostBytes + 1;
    read.bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t done = 0;
    while (done < cap) {
        if (done == read.bytes.size()) read.bytes.resize(std::min(cap, 2 * done + 4096));
        const ssize_t got = ::read(fd, read.bytes.data() + done, read.bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Outcome(FileRead::Outcome::Failed, mostBytes, errno);
        }
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    if (done > mostBytes) return Outcome(FileRead::Outcome::TooLarge, mostBytes);
    read.bytes.resize(done);
    return read;
}

} // namespace

FileRead ReadRegularFile(const std::string& path, size_t mostBytes) {
    return ReadRegular(path, mostBytes, std::nullopt);
}

FileRead ReadRegularFileLocked(const std::string& path, size_t mostBytes,
                               std::chrono::steady_clock::time_point deadline) {
    return ReadRegular(path, mostBytes, deadline);
}

} // namespace platform
