#include "platform/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

constexpr size_t WriteBlock = size_t{1} << 16;

std::optional<WriteFault> armedFault;
std::function<void(bool)> armedLook;

[[noreturn]] void Fail(const std::string& path, const std::string& reason, bool existed = true) {
    throw FileWriteError(path, reason, existed);
}

std::string Reason(int error) {
    return std::strerror(error);
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int Release() { return std::exchange(fd_, -1); }
    // Closes now and tells whether the last data reached the file.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

// Writes all bytes at `offset`, or returns the errno of the write that failed; `done` tells how
// many were written.
int WriteAll(int fd, std::string_view bytes, off_t offset, size_t& done) {
    std::optional<WriteFault> fault;
    fault.swap(armedFault);
    done = 0;
    while (done < bytes.size()) {
        size_t chunk = std::min(WriteBlock, bytes.size() - done);
        if (fault) {
            if (done >= fault->afterBytes) {
                if (fault->kind == WriteFault::Kind::Kill) ::kill(::getpid(), SIGKILL);
                return fault->error;
            }
            chunk = std::min(chunk, fault->afterBytes - done);
        }
        const ssize_t written =
            ::pwrite(fd, bytes.data() + done, chunk, offset + static_cast<off_t>(done));
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<size_t>(written);
    }
    if (fault && fault->kind == WriteFault::Kind::Kill) ::kill(::getpid(), SIGKILL);
    return 0;
}
int WriteAll(int fd, std::string_view bytes, off_t offset) {
    size_t done = 0;
    return WriteAll(fd, bytes, offset, done);
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Takes an exclusive lock, waiting until the deadline for whoever holds it. False with errno
// EWOULDBLOCK when the time ran out, or with the error of a file system that has no locks.
bool LockBy(int fd, std::chrono::steady_clock::time_point deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(5));
    }
}

std::string TurnNotHad() {
    return "It is held by another save that did not end within " +
           std::to_string(SaveTurnWait.count()) + " seconds";
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether the system lets this user follow a link (`link`, its lstat) in the folder `folder`
// (its stat): in a sticky folder that every user may write (as the system's temporary folder)
// only when it is this user's or the folder owner's, as the kernel has it with
// fs.protected_symlinks. Kept here whatever that setting is: another user's link there would
// have the save write where they chose, over a file of this user or as a new one.
bool MayFollow(const struct stat& folder, const struct stat& link) {
    if (link.st_uid == ::geteuid()) return true;
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH)) return true;
    return folder.st_uid == link.st_uid;
}

std::vector<std::string> PartsOf(const std::string& path) {
    std::vector<std::string> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at) parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// Where a save of path writes: the folder that holds the file, opened (O_PATH), and the file's
// name in it, also when that file does not exist yet (a followed link makes it). The path is
// walked a part at a time and each link on it, a folder's as the file's, is followed here as
// the system would, with the rule of MayFollow; ".." goes up from the folder reached. The
// folder stays what was walked to: nobody can swap a link in on the way afterwards. `shown`
// becomes the path as the file's links lead on, for the errors. 0, or the errno that ends the
// walk: EACCES for a link that is refused, ELOOP for too many (`shown` is then the path).
int WalkToSaveFolder(const std::string& path, Descriptor& folder, std::string& name,
                     std::string& shown) {
    constexpr int MostLinks = 40; // as the system follows them
    shown = path;
    folder.Reset(
        ::open(!path.empty() && path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0) return errno;
    std::vector<std::string> rest = PartsOf(path); // the parts yet to walk, the last one first
    std::reverse(rest.begin(), rest.end());
    name = NameOf(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string part = std::move(rest.back());
        rest.pop_back();
        const bool last = rest.empty();
        if (!last && part == ".") continue;
        Descriptor at(::openat(folder.get(), part.c_str(),
                               O_PATH | O_NOFOLLOW | (part == ".." ? O_DIRECTORY : 0) | O_CLOEXEC));
        struct stat st {};
        if (at.get() < 0 || ::fstat(at.get(), &st) != 0) {
            // A file that is not there yet is made; what else stops it is the save's to tell.
            if (last) return 0;
            return errno;
        }
        if (S_ISLNK(st.st_mode)) {
            struct stat in {};
            if (::fstat(folder.get(), &in) != 0) return errno;
            // Refused as the system refuses it, naming the path as it was given.
            if (!MayFollow(in, st) || ++links > MostLinks) {
                shown = path;
                return links > MostLinks ? ELOOP : EACCES;
            }
            std::string to(static_cast<size_t>(std::max<off_t>(st.st_size, 0)) + PATH_MAX, '\0');
            const ssize_t size = ::readlinkat(at.get(), "", to.data(), to.size());
            if (size < 0) return errno;
            to.resize(static_cast<size_t>(size));
            if (to.empty()) return ENOENT;
            if (last) {
                shown = to.front() == '/' ? to : FolderOf(shown) + "/" + to;
                name = NameOf(to);
                if (name.empty()) return EISDIR;
            }
            if (to.front() == '/') {
                folder.Reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (folder.get() < 0) return errno;
            }
            std::vector<std::string> parts = PartsOf(to);
            rest.insert(rest.end(), parts.rbegin(), parts.rend());
            continue;
        }
        if (last) return 0;
        if (!S_ISDIR(st.st_mode)) return ENOTDIR;
        folder.Reset(at.Release());
    }
    return 0;
}

// The name a new file has while it is given its place: hidden, and saying whose it is, so that
// no person gives it to a file of their own. Six letters or digits make it one of its own.
constexpr std::string_view NewFileMark = ".calbrix-save-";
constexpr std::string_view NameCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t NameRandom = 6;

std::string NewFileStem(const std::string& name) {
    return "." + name + std::string(NewFileMark);
}

bool IsNewFileNameOf(std::string_view name, std::string_view file) {
    const size_t stem = 1 + file.size() + NewFileMark.size();
    if (name.size() != stem + NameRandom || name.front() != '.' ||
        name.substr(1, file.size()) != file ||
        name.substr(1 + file.size(), NewFileMark.size()) != NewFileMark)
        return false;
    return name.substr(stem).find_first_not_of(NameCharacters) == std::string_view::npos;
}

std::string RandomName() {
    unsigned char random[NameRandom] = {};
    for (size_t got = 0; got < sizeof random;) {
        const ssize_t n = ::getrandom(random + got, sizeof random - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (errno != EINTR) {
            // No random source: the clock's nanoseconds still part two saves.
            const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
            for (; got < sizeof random; ++got)
                random[got] = static_cast<unsigned char>(now >> (8 * got));
        }
    }
    std::string name;
    for (const unsigned char r : random) name += NameCharacters[r % NameCharacters.size()];
    return name;
}

// The folder opened to list it; null when it cannot be.
DIR* OpenList(int folder) {
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return dir;
}

// Removes what saves that were killed midway left beside the file: regular files of this
// user under the new file's name. A save that is still at work holds the lock of its new file,
// and its file stays; one whose file goes before it could lock it makes another.
void RemoveLeftovers(int folder, const std::string& file) {
    DIR* dir = OpenList(folder);
    if (!dir) return;
    const int at = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsNewFileNameOf(entry->d_name, file)) continue;
        struct stat named {};
        if (::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(named.st_mode) || named.st_uid != ::geteuid())
            continue;
        int fd = -1;
        for (const int access : {O_WRONLY, O_RDONLY}) {
            fd = ::openat(at, entry->d_name,
                          access | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd >= 0 || errno != EACCES) break;
        }
        Descriptor leftover(fd);
        struct stat opened {};
        if (leftover.get() < 0 || ::fstat(leftover.get(), &opened) != 0 ||
            !SameFile(opened, named) || ::flock(leftover.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        // Still the file that was looked at, not one renamed into its place since.
        if (::fstatat(at, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(named, opened))
            ::unlinkat(at, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Whether another save of the file is at work beside it: a new file of it that its save holds
// locked, or the file's own name still in the folder's list. On a file system whose rename is
// not whole (fuse2fs), the file's name is missing for a moment while such a file takes its
// place; the kernel may still find the old file under it, which is gone by then, when the new
// file's name has already left the list.
bool OtherSaveAtWork(int folder, const std::string& file) {
    DIR* dir = OpenList(folder);
    if (!dir) return false;
    const int at = ::dirfd(dir);
    bool held = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name == file) {
            held = true;
            break;
        }
        if (!IsNewFileNameOf(entry->d_name, file)) continue;
        Descriptor other(
            ::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (other.get() < 0 || ::fstat(other.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::flock(other.get(), LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            held = true;
            break;
        }
    }
    ::closedir(dir);
    return held;
}

// Whether the folder takes the new file's hidden name, which is longer than the file's. Asked
// before the name is made: a FUSE file system may take a name beyond its own limit and spoil
// the folder with it (fuse2fs).
bool NewFileNameFits(int folder, const std::string& file) {
    errno = 0;
    const long most = ::fpathconf(folder, _PC_NAME_MAX);
    if (most < 0) return errno != ENAMETOOLONG; // no limit, or none told
    return 1 + file.size() + NewFileMark.size() + NameRandom <= static_cast<size_t>(most);
}

// The new file of a save, locked from the moment another save could see it. Without a name
// where the file system makes such files, and named only just before the rename; else under
// a name of NewFileStem from the start. One not renamed into place is taken away again.
class NewFile {
public:
    NewFile(int folder, const std::string& file, mode_t mode)
        : folder_(folder), stem_(NewFileStem(file)) {
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fd_ >= 0) {
            // Nobody can reach it yet: the lock is had at once, and goes with it to its name.
            // Where the file system has no locks, no other save can take one to remove it.
            (void)::flock(fd_, LOCK_EX | LOCK_NB);
            return;
        }
        // No file without a name on this file system (or an old kernel).
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            error_ = errno;
            return;
        }
        MakeNamed(mode);
    }
    ~NewFile() { Discard(); }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // 0 when it was made; else its errno.
    int Error() const { return error_; }
    int Fd() const { return fd_; }

    // Gives it a name where it has none and renames it over the target: 0, or the errno of
    // what failed (Discard then takes it away).
    int RenameOver(const std::string& file) {
        if (name_.empty())
            if (const int error = GiveName()) return error;
        if (::renameat(folder_, name_.c_str(), folder_, file.c_str()) != 0) return errno;
        name_.clear();
        return 0;
    }

    // Takes the file away; its lock goes with it.
    void Discard() {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
        name_.clear();
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    // Made as open makes a file, so that it gets the rights the folder gives (its default
    // ACL, else the umask), not those of mkstemp.
    void MakeNamed(mode_t mode) {
        const auto deadline = std::chrono::steady_clock::now() + SaveTurnWait;
        for (;;) {
            std::string name = stem_ + RandomName();
            fd_ = ::openat(folder_, name.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd_ < 0) {
                if (errno == EEXIST) continue;
                error_ = errno;
                return;
            }
            // Another save that cleans up may hold it for a moment, or have taken it away
            // before it was locked: then it is unlinked, and another is made.
            struct stat opened {
            }, named{};
            if (!LockBy(fd_, deadline) && errno == EWOULDBLOCK) {
                error_ = errno;
                ::unlinkat(folder_, name.c_str(), 0);
                return;
            }
            if (::fstat(fd_, &opened) == 0 &&
                ::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                SameFile(opened, named)) {
                name_ = std::move(name);
                return;
            }
            ::close(fd_);
            fd_ = -1;
        }
    }

    // A name for the file made without one, just before the rename.
    int GiveName() {
        for (;;) {
            std::string name = stem_ + RandomName();
            int result = ::linkat(fd_, "", folder_, name.c_str(), AT_EMPTY_PATH);
            if (result != 0 && errno == ENOENT) {
                // Without the privilege to link a descriptor: through its entry in /proc.
                const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
                result = ::linkat(AT_FDCWD, proc.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
            }
            if (result == 0) {
                name_ = std::move(name);
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
    }

    int folder_; // where it is made, held open by the save
    std::string stem_;
    std::string name_; // its name in the folder while it has one
    int fd_ = -1;
    int error_ = 0;
};

// The extended attributes of a file, by name.
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Lists the names (listxattr and flistxattr) or reads a value (getxattr and fgetxattr) into a
// buffer that grows until it holds it; nothing when the call fails.
template <typename Call> std::optional<std::string> XattrBytes(Call call) {
    for (;;) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string bytes(static_cast<size_t>(size), '\0');
        const ssize_t got = call(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<size_t>(got));
            return bytes;
        }
        if (errno != ERANGE) return std::nullopt; // else it grew in between
    }
}

std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    for (size_t at = 0; at < list.size();) {
        const size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 1;
    }
    return names;
}

// The old file's attributes; nothing when they cannot all be read. A file system without
// extended attributes has none.
std::optional<Attributes> AttributesOf(int file) {
    const auto list =
        XattrBytes([&](char* buffer, size_t size) { return ::flistxattr(file, buffer, size); });
    if (!list) {
        if (errno == ENOTSUP) return Attributes{};
        return std::nullopt;
    }
    Attributes attributes;
    for (const std::string& name : Names(*list)) {
        auto value = XattrBytes([&](char* buffer, size_t size) {
            return ::fgetxattr(file, name.c_str(), buffer, size);
        });
        if (!value) {
            if (errno == ENODATA) continue; // gone since the list
            return std::nullopt;
        }
        attributes.emplace_back(name, std::move(*value));
    }
    return attributes;
}

// Gives the new file the old one's extended attributes, its ACL among them, and takes away an
// ACL or user attribute the old one had not (a default ACL of the folder hands one to each new
// file). False when that cannot be done: the rename would change what the file carries.
bool CarryAttributes(int from, int to) {
    const auto attributes = AttributesOf(from);
    if (!attributes) return false;
    for (const auto& [name, value] : *attributes) {
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) == 0) continue;
        // Not settable here, which is no loss when the new file has it as it was already (a
        // label the system gives each file).
        const auto has = XattrBytes([&, &name = name](char* buffer, size_t size) {
            return ::fgetxattr(to, name.c_str(), buffer, size);
        });
        if (has != value) return false;
    }
    const auto list =
        XattrBytes([&](char* buffer, size_t size) { return ::flistxattr(to, buffer, size); });
    if (!list) return errno == ENOTSUP;
    for (const std::string& name : Names(*list)) {
        // Labels of the security modules are the system's to give.
        if (name.starts_with("security.")) continue;
        const bool old =
            std::any_of(attributes->begin(), attributes->end(),
                        [&](const auto& attribute) { return attribute.first == name; });
        if (!old && ::fremovexattr(to, name.c_str()) != 0) return false;
    }
    return true;
}

} // namespace

// The whole text written over the file itself and synced: the way left where no new file can
// take its place. A longer text first takes the room it needs, its part beyond the old end
// written there and synced (a network file system reports a full disk only then): where that
// fails, the old end is restored and the file is as it was. Overwriting the old text then
// takes no new room, except on a file system that copies what is written over: a failure
// before the first byte of it leaves the file as it was, a later one may leave it part old,
// part new, and says so.
void SaveTurn::WriteInPlace(std::string_view bytes) {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail(path_, Reason(errno) + via_);
    auto failWith = [&](int error) {
        Fail(path_,
             Reason(error) + via_ + ". The file was being written in place and may be incomplete");
    };
    // The old end back, synced: the file as it was.
    auto restore = [&](int error) {
        if (::ftruncate(fd_, st.st_size) != 0 || ::fdatasync(fd_) != 0) failWith(error);
        Fail(path_, Reason(error) + via_);
    };
    const size_t oldSize = static_cast<size_t>(std::max<off_t>(st.st_size, 0));
    const bool longer = bytes.size() > oldSize;
    if (longer) {
        int error = WriteAll(fd_, bytes.substr(oldSize), st.st_size);
        if (!error && ::fdatasync(fd_) != 0) error = errno;
        if (error) restore(error);
    }
    size_t overwritten = 0;
    if (const int error = WriteAll(fd_, bytes.substr(0, oldSize), 0, overwritten)) {
        if (overwritten == 0) {
            if (longer) restore(error);
            Fail(path_, Reason(error) + via_);
        }
        failWith(error);
    }
    if (::ftruncate(fd_, static_cast<off_t>(bytes.size())) != 0) failWith(errno);
    // A write takes the set-user-ID and set-group-ID bits away; the owner gives them back.
    struct stat written {};
    if (::fstat(fd_, &written) == 0 && (written.st_mode & 07777) != (st.st_mode & 07777))
        (void)::fchmod(fd_, st.st_mode & 07777);
    if (::fsync(fd_) != 0) failWith(errno);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0) failWith(errno);
}

FileWriteError::FileWriteError(const std::string& path, std::string reason, bool existed)
    : std::runtime_error("Cannot write file \"" + path + "\". " + reason + "."),
      reason_(std::move(reason)), existed_(existed) {}

void InjectWriteFault(std::optional<WriteFault> fault) {
    armedFault = fault;
}

void InjectTurnLook(std::function<void(bool missing)> look) {
    armedLook = std::move(look);
}

SaveTurn::SaveTurn(std::string path) : path_(std::move(path)) {
    try {
        Take();
    } catch (const FileWriteError& e) {
        error_ = e;
        End();
    }
}

SaveTurn::~SaveTurn() {
    End();
    if (folder_ >= 0) ::close(folder_);
}

void SaveTurn::End() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void SaveTurn::Take() {
    // No name, or a folder's: nothing to replace, and no leftovers of a name to look for.
    if (NameOf(path_).empty()) Fail(path_, Reason(path_.empty() ? ENOENT : EISDIR), false);
    const auto deadline = std::chrono::steady_clock::now() + SaveTurnWait;
    auto pause = std::chrono::milliseconds(1);
    bool seen = false; // the file was there while the turn was being taken
    for (;;) {
        // Again at each try: a link on the way may have been changed meanwhile.
        Descriptor folder;
        const int walked = WalkToSaveFolder(path_, folder, name_, target_);
        if (folder_ >= 0) ::close(folder_);
        folder_ = folder.Release();
        // An error about a file a link leads to says where that is.
        via_ = target_ == path_ ? "" : " (the link leads to \"" + target_ + "\")";
        // A folder on the way that is missing (or no folder) makes this no file to write over.
        if (walked) Fail(path_, Reason(walked) + via_, walked != ENOENT && walked != ENOTDIR);
        // Gone since it was seen, or not yet back: another save's rename that is not whole
        // (fuse2fs) takes the name away for a moment. Waited for, then taken again.
        auto waitForIt = [&] {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(10));
            return true;
        };
        struct stat st {};
        if (armedLook) armedLook(false);
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (armedLook) {
                const int error = errno;
                armedLook(true);
                errno = error;
            }
            // Only a name that is not there is a new file: a refusal is not taken for one.
            if (errno != ENOENT && errno != ENOTDIR) Fail(path_, Reason(errno) + via_);
            if (errno == ENOENT && (seen || OtherSaveAtWork(folder_, name_))) {
                if (waitForIt()) continue;
                // Held longer than a save's turn; one that was there and stayed away is gone.
                if (!seen) Fail(path_, TurnNotHad() + via_);
            }
            return; // a new file: nothing to lock
        }
        if (S_ISLNK(st.st_mode)) { // made a link since it was looked at: followed anew
            if (waitForIt()) continue;
            Fail(path_, Reason(ELOOP) + via_);
        }
        if (!S_ISREG(st.st_mode)) Fail(path_, "It is not a file" + via_);
        // Read-only as the operator set it (no write permission for anyone), or as the system
        // has it for this user: another owner's file, a read-only mount.
        if ((st.st_mode & 0222) == 0) Fail(path_, "The file is read-only" + via_);
        if (::faccessat(folder_, name_.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == EACCES || errno == EROFS || errno == EPERM)
                Fail(path_, "The file is read-only" + via_);
            if (errno != ENOENT) Fail(path_, Reason(errno) + via_);
            seen = true;
            continue; // gone since
        }
        // Opened to write, as a lock of a network file system wants it; never a FIFO, and not
        // through a link that took the name's place since.
        fd_ = ::openat(folder_, name_.c_str(),
                       O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
        if (fd_ < 0) {
            if (errno == ENOENT || errno == ELOOP) {
                seen = true;
                continue;
            }
            Fail(path_, Reason(errno) + via_);
        }
        if (::fstat(fd_, &st) != 0) {
            // Renamed over since it was opened, where the file system lets go of the old file
            // at once: taken again.
            if (errno != ENOENT && errno != ESTALE) Fail(path_, Reason(errno) + via_);
            End();
            seen = true;
            continue;
        }
        if (!S_ISREG(st.st_mode)) Fail(path_, "It is not a file" + via_);
        if (!LockBy(fd_, deadline)) {
            if (errno == EWOULDBLOCK) Fail(path_, TurnNotHad() + via_);
            // A file system without locks: the save goes on alone, as it must.
        }
        // The save before may have renamed its new file over the one locked here.
        struct stat now {};
        if (::fstatat(folder_, name_.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(now, st)) {
            exists_ = true;
            mode_ = st.st_mode & 07777;
            uid_ = st.st_uid;
            gid_ = st.st_gid;
            links_ = st.st_nlink;
            return;
        }
        End();
        seen = true;
        if (std::chrono::steady_clock::now() >= deadline) Fail(path_, TurnNotHad() + via_);
    }
}

// A new file whose folder takes no hidden name beside it: made under its own name and written
// there. Nothing is lost where that fails midway, and what was made goes again.
void SaveTurn::WriteNew(std::string_view bytes) {
    Descriptor made(::openat(folder_, name_.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                             0666));
    if (made.get() < 0) Fail(path_, Reason(errno) + via_, false);
    (void)::flock(made.get(), LOCK_EX | LOCK_NB); // nobody else can have it yet
    auto failWith = [&](int error) {
        struct stat opened {
        }, named{};
        if (::fstat(made.get(), &opened) == 0 &&
            ::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(opened, named))
            ::unlinkat(folder_, name_.c_str(), 0);
        Fail(path_, Reason(error) + via_, false);
    };
    if (const int error = WriteAll(made.get(), bytes, 0)) failWith(error);
    if (::fsync(made.get()) != 0) failWith(errno);
    if (made.Close() != 0) failWith(errno);
    Descriptor folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

void SaveTurn::Replace(std::string_view bytes) {
    struct Ending {
        SaveTurn& turn;
        ~Ending() { turn.End(); }
    } ending{*this};
    if (error_) throw *error_;
    const std::string& path = path_;
    const std::string& via = via_;
    // Every name of the file must show the new text; a rename would split them.
    if (exists_ && links_ > 1) return WriteInPlace(bytes);
    // A name too long to leave room for the new file's.
    if (!NewFileNameFits(folder_, name_)) return exists_ ? WriteInPlace(bytes) : WriteNew(bytes);

    RemoveLeftovers(folder_, name_);
    // A new file gets the rights the folder gives it (its default ACL, else the umask).
    NewFile made(folder_, name_, exists_ ? mode_ : 0666);
    if (const int error = made.Error()) {
        // A folder this user may not add to, or a name too long for the new file's, with a
        // file in it that this user may write.
        if (exists_ && (error == EACCES || error == EPERM || error == ENAMETOOLONG)) {
            made.Discard();
            return WriteInPlace(bytes);
        }
        if (!exists_ && error == ENAMETOOLONG) {
            made.Discard();
            return WriteNew(bytes);
        }
        Fail(path, Reason(error) + via, exists_);
    }
    const int fd = made.Fd();
    // From here on a failure takes the new file away again; the old one was never touched.
    auto failWith = [&](int error) { Fail(path, Reason(error) + via, exists_); };
    // The new file has the old one's owner, rights and attributes (its ACL among them). Where
    // this user cannot give it all of them, the rename would change them: it is written in
    // place.
    if (exists_) {
        (void)::fchown(fd, uid_, gid_);
        struct stat st {};
        if (::fstat(fd, &st) != 0) failWith(errno);
        if (st.st_uid != uid_ || st.st_gid != gid_ || !CarryAttributes(fd_, fd)) {
            made.Discard();
            return WriteInPlace(bytes);
        }
    }
    if (const int error = WriteAll(fd, bytes, 0)) failWith(error);
    // The rights once written: a write takes the set-user-ID and set-group-ID bits away.
    if (exists_) {
        struct stat st {};
        if (::fchmod(fd, mode_) != 0 || ::fstat(fd, &st) != 0 || (st.st_mode & 07777) != mode_) {
            made.Discard();
            return WriteInPlace(bytes);
        }
    }
    if (::fsync(fd) != 0) failWith(errno);
    if (const int error = made.RenameOver(name_)) {
        // A file that is a mount point of its own (a bind mount) is not renamed over, and a
        // name that leaves no room for the new file's is not given it.
        if (exists_ && (error == EBUSY || error == EXDEV || error == ENAMETOOLONG)) {
            made.Discard();
            return WriteInPlace(bytes);
        }
        if (!exists_ && error == ENAMETOOLONG) {
            made.Discard();
            return WriteNew(bytes);
        }
        failWith(error);
    }
    // The data reached the disk with the sync; the rename reaches it with the folder. The old
    // file's lock goes after the rename, with the turn.
    made.Discard();
    Descriptor folder(::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) ::fsync(folder.get());
}

void ReplaceFileContents(const std::string& path, std::string_view bytes) {
    SaveTurn(path).Replace(bytes);
}

} // namespace platform
