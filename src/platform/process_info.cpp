/*
 * Answers questions about the running process from /proc and the environment, and starts external
 * programs detached. SpawnDetached forks twice and uses a close-on-exec pipe to learn whether exec
 * succeeded. OpenDocument runs xdg-open through it, unless a launcher set with SetDocumentLauncher
 * takes its place; that launcher is shared state under one mutex.
 */
#include "platform/process_info.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

extern char** environ;

namespace {

std::string ReadProcFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  // Reads until the end of the stream; a missing file gives an empty string.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path SelfExe() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : p;
}

std::filesystem::path HomeFolder() {
  // HOME wins when it is set and non-empty; otherwise the password entry of the real user is used,
  // and the temporary folder as a last resort.
  if (const char* h = std::getenv("HOME"); h != nullptr && *h != '\0') return h;
  struct passwd pw;
  struct passwd* found = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &found) == 0 && found != nullptr && pw.pw_dir != nullptr)
    return pw.pw_dir;
  return std::filesystem::temp_directory_path();
}

std::mutex gLauncherLock;
TDocumentLauncher gLauncher;

}  // namespace

std::string ExecutableNameFromArg0(const std::string& arg0) {
  std::string name = arg0;
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // Only a final ".exe" in any letter case is cut: "tool.Exe" gives "tool", while "a.exe.bak" is
  // left whole.
  if (name.size() >= 4) {
    std::string tail = name.substr(name.size() - 4);
    for (auto& c : tail) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (tail == ".exe") name.erase(name.size() - 4);
  }
  return name;
}

std::string HostExecutableName() {
  const std::string cmdline = ReadProcFile("/proc/self/cmdline");
  // cmdline holds the arguments separated by NUL bytes; the text up to the first NUL is argv[0],
  // or the whole (possibly empty) text when there is no NUL.
  const std::string arg0 = cmdline.substr(0, cmdline.find('\0'));
  std::string name = ExecutableNameFromArg0(arg0);
  // An empty argv[0] falls back to the file behind /proc/self/exe.
  if (name.empty()) name = ExecutableNameFromArg0(SelfExe().string());
  return name;
}

std::filesystem::path OptionLibraryPath() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&OptionLibraryPath), &info) == 0 || info.dli_fname == nullptr)
    return SelfExe();
  std::error_code ec;
  auto p = std::filesystem::canonical(info.dli_fname, ec);
  if (ec) {
    // A program's own image may be reported by its bare invocation name.
    return SelfExe();
  }
  return p;
}

std::filesystem::path HostExecutableFolder() {
  return SelfExe().parent_path();
}

std::filesystem::path XdgFolder(const char* envName, const std::filesystem::path& homeRelative) {
  // Only an absolute value counts; a relative or empty value falls back to the home folder.
  if (const char* v = std::getenv(envName); v != nullptr && v[0] == '/') return v;
  return HomeFolder() / homeRelative;
}

std::filesystem::path DefaultBaseFolder() {
  if (const char* v = std::getenv("ORVX_BASE_DIR"); v != nullptr && *v != '\0') return v;
  return XdgFolder("XDG_DATA_HOME", std::filesystem::path(".local") / "share") / "orvx";
}

bool DebuggerAttached() {
  std::istringstream in(ReadProcFile("/proc/self/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("TracerPid:", 0) != 0) continue;
    // Skips the 10 characters of "TracerPid:"; strtol passes over the blanks that follow, and any
    // non-zero pid means a tracer is attached.
    return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
  }
  return false;
}

int SpawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return EINVAL;
  // Everything that allocates happens before fork: after it only async-signal-safe calls are made.
  std::string program = argv[0];
  // Without a slash, the PATH entries are tried in order; an empty entry means the current folder,
  // and the first executable match is used.
  if (program.find('/') == std::string::npos) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
    std::string dir, found;
    while (std::getline(dirs, dir, ':')) {
      const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
      if (::access(candidate.c_str(), X_OK) == 0) {
        found = candidate;
        break;
      }
    }
    if (found.empty()) return ENOENT;
    program = found;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  int pipeFd[2];
  // With close-on-exec, the grandchild's copy of the write end stays open only until its execve
  // succeeds.
  if (::pipe2(pipeFd, O_CLOEXEC) != 0) return errno;
  const pid_t child = ::fork();
  if (child < 0) {
    const int e = errno;
    ::close(pipeFd[0]);
    ::close(pipeFd[1]);
    return e;
  }
  if (child == 0) {
    ::close(pipeFd[0]);
    // The intermediate child forks the grandchild and exits at once, so the caller reaps only that
    // child and never waits on the grandchild.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      ::execve(program.c_str(), args.data(), environ);
      const int e = errno;
      ssize_t unused = ::write(pipeFd[1], &e, sizeof e);
      (void)unused;
      ::_exit(127);
    }
    if (grandchild < 0) {
      const int e = errno;
      ssize_t unused = ::write(pipeFd[1], &e, sizeof e);
      (void)unused;
    }
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  int status = 0;
  // Reaps the intermediate child, retrying when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // The write end closes on a successful exec (close-on-exec) or carries the errno of the failure.
  int err = 0;
  ssize_t n;
  // Blocks until the grandchild has either exec'd or written an errno, because the parent's and
  // the child's copies of the write end are already closed.
  while ((n = ::read(pipeFd[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(pipeFd[0]);
  // A full errno means failure, with a zero value mapped to EIO; end of file, a short read or a
  // read error returns 0.
  return n == static_cast<ssize_t>(sizeof err) ? (err != 0 ? err : EIO) : 0;
}

void SetDocumentLauncher(TDocumentLauncher launcher) {
  std::lock_guard lk(gLauncherLock);
  gLauncher = std::move(launcher);
}

int OpenDocument(const std::filesystem::path& document) {
  // The launcher is copied under the lock and called outside it, so a slow opener does not hold
  // the lock.
  TDocumentLauncher launcher;
  {
    std::lock_guard lk(gLauncherLock);
    launcher = gLauncher;
  }
  const std::vector<std::string> argv{"xdg-open", document.string()};
  // An empty launcher function falls through to SpawnDetached.
  return launcher ? launcher(argv) : SpawnDetached(argv);
}
