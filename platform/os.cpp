// Operating-system services: environment, kernel version, whole-file reads and replacing
// writes, the hang-up signal and the sysop's shell.
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "platform/test_seams.h"

namespace grhunt {

std::string GetEnv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  return v ? std::string(v) : std::string();
}

std::string UserName(uid_t uid) {
  passwd pw{}, *found = nullptr;
  char buf[1024];
  if (getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return found->pw_name;
  return "uid " + std::to_string(uid);
}

void KernelVersion(int& major, int& minor) {
  major = 0;
  minor = 0;
  utsname u{};
  if (uname(&u) != 0) return;
  const char* p = u.release;
  while (*p >= '0' && *p <= '9') major = major * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') minor = minor * 10 + (*p++ - '0');
  }
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

namespace {

// The file open for reading, or -1 with errno set; a folder is refused with EISDIR.
int OpenForReading(const std::string& path) {
  // O_NONBLOCK: a FIFO or a device with nobody behind it must not hang the door.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err == 0) return fd;
  close(fd);
  errno = err;
  return -1;
}

}  // namespace

bool CanRead(const std::string& path) {
  if (path.empty()) return false;
  int fd = OpenForReading(path);
  if (fd < 0) return false;
  close(fd);
  errno = 0;
  return true;
}

int WriteProblem(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
  }
  if (errno != ENOENT) return errno;
  auto slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

std::optional<std::string> ReadWholeFile(const std::string& path, size_t maxBytes) {
  int fd = OpenForReading(path);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[65536];
  for (;;) {
    // A device without end (a link to /dev/zero) stops one byte past the limit.
    size_t room = maxBytes - out.size();
    ssize_t n = read(fd, buf, room < sizeof buf ? room + 1 : sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      if (out.size() > maxBytes) {
        close(fd);
        errno = EFBIG;
        return std::nullopt;
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      int e = errno;
      close(fd);
      errno = e;
      return std::nullopt;
    }
  }
  close(fd);
  return out;
}

std::vector<std::string> SplitDosLines(std::string_view text, size_t maxLines) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has begun and not ended yet
  for (size_t i = 0; i < text.size() && lines.size() < maxLines; ++i) {
    char c = text[i];
    if (c == '\x1a') break;
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
      open = false;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open && lines.size() < maxLines) lines.push_back(std::move(line));
  return lines;
}

namespace {

std::pair<std::string, std::string> SplitDir(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file a chain of symbolic links ends at (the path itself when it is no link): the BBS
// linked it there and must keep seeing our writes.
std::string FinalTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = readlink(current.c_str(), link.data(), link.size());
    if (n < 0 || static_cast<size_t>(n) >= link.size()) return current;
    link.resize(static_cast<size_t>(n));
    current = link[0] == '/' ? link : SplitDir(current).first + "/" + link;
  }
  return current;  // a loop: the rename reports it
}

bool WriteAll(int fd, std::string_view contents) {
  const char* p = contents.data();
  size_t left = contents.size();
  off_t at = 0;
  while (left > 0) {
    ssize_t n = pwrite(fd, p, left, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    at += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool CloseKeepingErrno(int fd, bool ok) {
  int e = errno;
  bool closed = close(fd) == 0;
  if (!ok) errno = e;
  return ok && closed;
}

// A file the door may write in a folder it may not create files in (a bulletin in the BBS's
// own folder): written over where it is, every step checked.
bool WriteInPlace(const std::string& path, std::string_view contents) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Over the old bytes first, then cut: a full disk cannot take away blocks the file had.
  bool ok = WriteAll(fd, contents) && ftruncate(fd, static_cast<off_t>(contents.size())) == 0 &&
            fsync(fd) == 0;
  return CloseKeepingErrno(fd, ok);
}

}  // namespace

bool AppendToFile(const std::string& path, std::string_view text) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  int err = ok ? 0 : errno ? errno : ENOSPC;
  if (close(fd) != 0 && ok) return false;
  errno = err;
  return ok;
}

bool WriteFileAtomic(const std::string& path, std::string_view contents) {
  const std::string target = FinalTarget(path);
  auto [dir, base] = SplitDir(target);
  std::string tmp = dir + "/." + base + ".XXXXXX";
  int fd = mkstemp(tmp.data());
  if (fd < 0) {
    int e = errno;
    if ((e == EACCES || e == EPERM || e == EROFS) && access(target.c_str(), W_OK) == 0)
      return WriteInPlace(target, contents);
    errno = e;
    return false;
  }
  auto fail = [&] {
    int e = errno;
    close(fd);
    unlink(tmp.c_str());
    errno = e;
    return false;
  };
  // Keep the old file's permissions; a new file gets the usual ones.
  struct stat st {};
  mode_t mode;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (fchmod(fd, mode) != 0) return fail();
  if (!WriteAll(fd, contents)) return fail();
  if (fsync(fd) != 0) return fail();
  if (close(fd) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    return false;
  }
  if (rename(tmp.c_str(), target.c_str()) != 0) {
    int e = errno;
    unlink(tmp.c_str());
    errno = e;
    return false;
  }
  return true;
}

namespace {

std::atomic<bool> g_hangup{false};
int g_hangupPipe[2] = {-1, -1};

void OnHangup(int) {
  // The interrupted code may be about to read errno.
  int saved = errno;
  g_hangup.store(true);
  if (g_hangupPipe[1] >= 0) {
    char b = 1;
    [[maybe_unused]] ssize_t n = write(g_hangupPipe[1], &b, 1);
  }
  errno = saved;
}

}  // namespace

void InstallSignalHandlers() {
  if (g_hangupPipe[0] < 0) {
    if (pipe2(g_hangupPipe, O_NONBLOCK | O_CLOEXEC) != 0) g_hangupPipe[0] = g_hangupPipe[1] = -1;
  }
  struct sigaction sa {};
  sa.sa_handler = OnHangup;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A write past a file-size limit must fail with an error, not kill the door mid-write.
  signal(SIGXFSZ, SIG_IGN);
}

bool HangupReceived() {
  return g_hangup.load();
}

int HangupFd() {
  return g_hangupPipe[0];
}

void ClearHangupForTests() {
  g_hangup.store(false);
  if (g_hangupPipe[0] >= 0) {
    char buf[64];
    while (read(g_hangupPipe[0], buf, sizeof buf) > 0) {
    }
  }
}

int RunCommandShell() {
  std::string shell = GetEnv("SHELL");
  if (shell.empty() || shell[0] != '/' || access(shell.c_str(), X_OK) != 0) shell = "/bin/sh";
  // The terminal's interrupt keys belong to the shell while it runs.
  struct sigaction ignore {
  }, oldInt{}, oldQuit{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The shell belongs to the program that waits for it: killed, it takes the shell along
    // (a hang-up, which a shell passes on to its jobs) rather than leave it in the terminal.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) _exit(1);
    signal(SIGINT, SIG_DFL);
    signal(SIGQUIT, SIG_DFL);
    signal(SIGPIPE, SIG_DFL);
    execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = -1;
  if (pid > 0) {
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return status;
}

}  // namespace grhunt
