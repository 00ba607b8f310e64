#include "files/datafile_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "files/datafile.h"

namespace datafile_io {
namespace {

namespace fs = std::filesystem;

bool HasZero(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

std::string ParentOf(const std::string& name) {
  const fs::path p(name);
  return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Closes on every path out of a function.
class TFd {
 public:
  explicit TFd(int fd) : Fd_(fd) {}
  ~TFd() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int get() const { return Fd_; }
  // Closes now; the result of close matters for written data.
  int Close() {
    const int fd = Fd_;
    Fd_ = -1;
    return fd >= 0 ? ::close(fd) : 0;
  }

 private:
  int Fd_;
};

// Writes all bytes, retrying short writes and interruptions. 0 or errno.
int WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Opens for reading a file that must be regular. The descriptor or -code.
int OpenRegularForRead(const std::string& name) {
  if (HasZero(name)) return -kIoInvalidName;
  if (name.empty()) return -kIoFileNotFound;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -CodeOfErrno(errno, false, name);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -kIoAccessDenied;
  }
  return fd;
}

std::atomic<unsigned> gTempCounter{0};

}  // namespace

int32_t CodeOfErrno(int e, bool writing, const std::string& name) {
  switch (e) {
    case ENOENT: {
      std::error_code ec;
      return fs::is_directory(ParentOf(name), ec) ? kIoFileNotFound : kIoPathNotFound;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kIoPathNotFound;
    case EMFILE:
    case ENFILE:
      return kIoTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case ENXIO:
    case EEXIST:
      return kIoAccessDenied;
    default:
      return writing ? kIoWriteError : kIoReadError;
  }
}

bool Exists(const std::string& name) {
  if (name.empty() || HasZero(name)) return false;
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

int32_t AppendBytes(const std::string& name, std::string_view bytes, bool sync) {
  if (HasZero(name)) return kIoInvalidName;
  if (name.empty()) return kIoFileNotFound;
  // No O_CREAT: a row never brings a file into being; a missing file is the caller's business.
  TFd fd(::open(name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return CodeOfErrno(errno, true, name);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return kIoWriteError;
  if (!S_ISREG(st.st_mode)) return kIoAccessDenied;
  const off_t before = st.st_size;
  int e = WriteAll(fd.get(), bytes);
  if (e == 0 && sync && ::fsync(fd.get()) != 0) e = errno;
  if (e != 0) {
    // A partial line would shift every later column: take it back.
    if (::ftruncate(fd.get(), before) != 0) { /* nothing more can be done */
    }
    return CodeOfErrno(e, true, name);
  }
  if (fd.Close() != 0) return kIoWriteError;
  return 0;
}

int32_t ReplaceWhole(const std::string& name, std::string_view bytes) {
  if (HasZero(name)) return kIoInvalidName;
  if (name.empty()) return kIoFileNotFound;
  // Only a regular file (or nothing) may be replaced: never a folder, a device or a pipe.
  struct stat st {};
  bool existed = false;
  if (::stat(name.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return kIoAccessDenied;
    // A file the operator made read-only is not replaced behind its back.
    if (::access(name.c_str(), W_OK) != 0) return kIoAccessDenied;
    existed = true;
  }
  std::string temp;
  int fdNum = -1;
  for (int attempt = 0; attempt < 100 && fdNum < 0; ++attempt) {
    temp = name + "." + std::to_string(::getpid()) + "." + std::to_string(gTempCounter.fetch_add(1)) + ".tmp";
    fdNum = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fdNum < 0 && errno != EEXIST) return CodeOfErrno(errno, true, name);
  }
  if (fdNum < 0) return kIoAccessDenied;
  TFd fd(fdNum);
  if (existed) {
    // Keep the permissions the operator gave the file.
    if (::fchmod(fd.get(), st.st_mode & 07777) != 0) { /* the default mode will do */
    }
  }
  int e = WriteAll(fd.get(), bytes);
  if (e == 0 && ::fsync(fd.get()) != 0) e = errno;
  if (e == 0 && fd.Close() != 0) e = errno ? errno : EIO;
  if (e == 0 && ::rename(temp.c_str(), name.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(temp.c_str());
    return CodeOfErrno(e, true, name);
  }
  // Make the rename itself durable.
  const int dir = ::open(ParentOf(name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int32_t ReadLines(const std::string& name, std::size_t maxLine,
                  const std::function<bool(std::string_view)>& onLine) {
  const int fdNum = OpenRegularForRead(name);
  if (fdNum < 0) return -fdNum;
  TFd fd(fdNum);
  std::string line;
  bool skipping = false;  // past maxLine: drop the rest of this line
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeOfErrno(errno, false, name);
    }
    if (n == 0) break;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buf[i];
      if (c == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!onLine(line)) return 0;
        line.clear();
        skipping = false;
      } else if (!skipping) {
        if (line.size() < maxLine)
          line.push_back(c);
        else
          skipping = true;
      }
    }
  }
  if (!line.empty()) {
    if (line.back() == '\r') line.pop_back();
    onLine(line);
  }
  return 0;
}

int32_t ReadWhole(const std::string& name, std::size_t limit, std::string& out) {
  out.clear();
  const int fdNum = OpenRegularForRead(name);
  if (fdNum < 0) return -fdNum;
  TFd fd(fdNum);
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return CodeOfErrno(errno, false, name);
    }
    if (n == 0) return 0;
    if (out.size() + static_cast<size_t>(n) > limit) return kIoReadError;
    out.append(buf, static_cast<size_t>(n));
  }
}

int32_t CreateParentFolders(const std::string& name) {
  if (HasZero(name)) return kIoInvalidName;
  const fs::path parent = fs::path(name).parent_path();
  if (parent.empty()) return 0;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return CodeOfErrno(ec.value(), true, name);
  return 0;
}

}  // namespace datafile_io
