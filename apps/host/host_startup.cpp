/*
 * Startup checks that run before the option is loaded. An input file must exist, be a regular file
 * and open for reading. The installation folder is created and then proven writable with a probe
 * file. A fresh temporary folder can be made with mkdtemp. An exclusive flock on a lock file
 * inside the folder keeps a second host out, and the lock file holds this process's pid as a hint
 * for the other host's refusal message. Every check except the temporary folder returns false with
 * a reason in `why`. main prepares the folder before locking it, because the lock file is created
 * inside it.
 */
#include "host_startup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockFileName = ".orvx-host.lock";

}  // namespace

bool CheckInputFile(const std::string& path, std::string& why) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  // A failing status call, such as one refused on a parent folder, is folded into the same "does
  // not exist" message.
  if (ec || !fs::exists(status)) {
    why = path + " does not exist";
    return false;
  }
  if (fs::is_directory(status)) {
    why = path + " is a folder, not a file";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    why = path + " is not a regular file";
    return false;
  }
  // Opening the stream is the read test; errno from the failed open supplies the reason text.
  std::ifstream in(path);
  if (!in) {
    why = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

bool PrepareInstallationFolder(const std::string& root, std::string& why) {
  std::error_code ec;
  // create_directories reports no error when the folder already exists; the is_directory test
  // catches a path that exists as a file.
  fs::create_directories(root, ec);
  if (ec || !fs::is_directory(root)) {
    why = "cannot make the installation folder " + root + (ec ? ": " + ec.message() : ": not a folder");
    return false;
  }
  // Permissions alone do not say it (a read-only file system, a full disk): write a file and drop it.
  const std::string probe = (fs::path(root) / ".orvx-host-write-test").string();
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // The message is built before close and unlink run, so errno still names the failed open or
  // write.
  if (fd < 0 || ::write(fd, "x", 1) != 1) {
    why = "the installation folder " + root + " cannot be written: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return false;
  }
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool MakeTemporaryInstallationFolder(std::string& root) {
  const fs::path base = fs::temp_directory_path();
  std::string pattern = (base / "orvx-host-XXXXXX").string();
  // mkdtemp overwrites the six X in place, so `pattern` becomes the created folder's path; root is
  // untouched on failure.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  root = pattern;
  return true;
}

bool LockInstallationFolder(const std::string& root, std::string& why) {
  const std::string path = (fs::path(root) / kLockFileName).string();
  // The descriptor stays open for the life of the process: the lock goes with it, even on a crash.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // LOCK_NB makes a lock held elsewhere fail at once instead of blocking.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    char pid[32] = {};
    // Reads at most 31 bytes of the holder's pid text, leaving room for the terminating zero.
    const ssize_t n = ::pread(fd, pid, sizeof pid - 1, 0);
    std::string holder = n > 0 ? std::string(pid, static_cast<size_t>(n)) : std::string();
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' ')) holder.pop_back();
    why = "another orvx-host" + (holder.empty() ? std::string() : " (process " + holder + ")") +
          " is using the installation folder " + root + "; give this one a --root of its own";
    ::close(fd);
    return false;
  }
  const std::string me = std::to_string(::getpid()) + "\n";
  // Truncating first keeps a shorter pid from leaving digits of an older, longer one behind.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, me.data(), me.size(), 0) != static_cast<ssize_t>(me.size())) {
    // The pid is only a courtesy for the message above; the lock is what counts.
  }
  return true;
}

bool DisplayAvailable() {
  // QT_QPA_PLATFORM counts because a caller choosing a platform such as offscreen needs no
  // display; a variable set to an empty value counts as unset.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != 0) return true;
  }
  return false;
}
