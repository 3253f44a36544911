// Forked helper processes for the tests of locks, share modes and temporary
// files, which are only meaningful between processes, a small file system
// of a child's own (to fill a disk without filling the machine's), and
// writes a child's system refuses (to fail a device without having one).
//
// A child runs a function and leaves with _exit (never returning into the
// test runner, never running destructors of the parent's objects), so its
// exit code is the whole answer.
#pragma once

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace zettest {

// Starts `body` in a child process and returns its pid; the child leaves
// with body's result (99 for an escaping exception). Fork only from the
// test's main thread: a child forked while another thread of the runner
// holds a lock (the allocator's, the engine's) would wait for it forever.
inline pid_t StartChild(const std::function<int()>& body) {
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    _exit(code);
  }
  return pid;
}

// Reaps a child of StartChild: its exit code, -1 when it did not exit
// normally.
inline int WaitForChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs `body` in a child process and returns its exit code (-1 when it did
// not exit normally). An escaping exception gives 99.
inline int RunInChild(const std::function<int()>& body) { return WaitForChild(StartChild(body)); }

// Runs `body` in a child process and returns the text it returned (empty
// when the child died first).
inline std::string TextFromChild(const std::function<std::string()>& body) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  const pid_t pid = StartChild([&]() -> int {
    close(pipe_fds[0]);
    const std::string text = body();
    for (size_t at = 0; at < text.size();) {
      const ssize_t put = write(pipe_fds[1], text.data() + at, text.size() - at);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return 1;
      at += static_cast<size_t>(put);
    }
    return 0;
  });
  close(pipe_fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  WaitForChild(pid);
  return text;
}

// A child that runs `body`, which may call the function it is given to
// stop there: the child then waits until the test lets it go on or kills
// it on the spot. The test can meanwhile look at the world, or start others
// beside it. Fork only from the test's main thread (see StartChild).
class StoppingChild {
 public:
  using Body = std::function<int(const std::function<void()>& stop_here)>;
  explicit StoppingChild(const Body& body) {
    if (pipe(ready_) != 0 || pipe(release_) != 0) throw std::runtime_error("pipe failed");
    pid_ = StartChild([&]() -> int {
      close(ready_[0]);
      close(release_[1]);
      return body([this] {
        char byte = 1;
        (void)!write(ready_[1], &byte, 1);
        while (read(release_[0], &byte, 1) < 0 && errno == EINTR) {}
        if (byte == 'k') raise(SIGKILL);
      });
    });
    close(ready_[1]);
    close(release_[0]);
  }
  ~StoppingChild() {
    if (pid_ > 0) Release(false);
  }
  StoppingChild(const StoppingChild&) = delete;
  StoppingChild& operator=(const StoppingChild&) = delete;

  // Waits until the child stopped (true) or ended without stopping (false).
  bool Stopped() {
    if (!asked_) {
      char byte = 0;
      ssize_t got;
      while ((got = read(ready_[0], &byte, 1)) < 0 && errno == EINTR) {}
      stopped_ = got == 1;
      asked_ = true;
    }
    return stopped_;
  }

  // Lets the stopped child go on, or kills it where it stopped (`kill`),
  // and reaps it (after it stopped or ended): its exit code, -1 when it did
  // not exit normally.
  int Release(bool kill) {
    const char byte = kill ? 'k' : 'c';
    // A child that ended without stopping reads no more.
    if (Stopped()) (void)!write(release_[1], &byte, 1);
    close(release_[1]);
    close(ready_[0]);
    const int code = WaitForChild(pid_);
    pid_ = -1;
    return code;
  }

 private:
  int ready_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool asked_ = false;
  bool stopped_ = false;
};

// A child that runs `setup`, reports that it is ready, and then waits until
// it is killed or released. The parent can inspect the world while the child
// holds whatever `setup` took (open files, locks ...).
class HoldingChild {
 public:
  // Returns once the child is ready. `setup` returns 0 on success; the
  // objects it must keep alive should be static or leaked in the child.
  explicit HoldingChild(const std::function<int()>& setup) {
    signal(SIGPIPE, SIG_IGN);  // a child that died early must not kill the test
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      int code = 99;
      try {
        code = setup();
      } catch (...) {
      }
      char byte = static_cast<char>(code);
      (void)!write(ready[1], &byte, 1);
      if (code != 0) _exit(code);
      char wait_byte;
      while (read(release[0], &wait_byte, 1) < 0 && errno == EINTR) {}
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_fd_ = release[1];
    char byte = 1;
    ssize_t n;
    while ((n = read(ready[0], &byte, 1)) < 0 && errno == EINTR) {}
    close(ready[0]);
    setup_code_ = n == 1 ? byte : -1;
  }

  ~HoldingChild() {
    if (pid_ > 0) Release();
  }

  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  // 0 when the setup worked.
  int setup_code() const { return setup_code_; }

  // Ends the child with SIGKILL and reaps it.
  void Kill() {
    kill(pid_, SIGKILL);
    Reap();
  }

  // Lets the child leave normally and reaps it. A byte, not end-of-file,
  // is the signal, since children forked later hold copies of the pipe.
  void Release() {
    char byte = 0;
    (void)!write(release_fd_, &byte, 1);
    Reap();
  }

 private:
  void Reap() {
    close(release_fd_);
    release_fd_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    pid_ = -1;
  }

  pid_t pid_ = -1;
  int release_fd_ = -1;
  int setup_code_ = -1;
};

// A private mount namespace with a file system of `type` (mount options
// `options`, "size=1m") at `folder`, for the calling process only (it ends
// with the process; call it in a child). False when the system does not
// allow one (neither as root nor in a user namespace).
inline bool MountPrivate(const std::string& folder, const char* type, const std::string& options) {
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (unshare(CLONE_NEWNS) != 0) {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto write = [](const char* file, const std::string& text) {
      const int fd = open(file, O_WRONLY | O_CLOEXEC);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    if (!write("/proc/self/setgroups", "deny") || !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return false;
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount(type, folder.c_str(), type, 0, options.c_str()) == 0;
}

// Installs a seccomp filter program for the calling process; false when
// the system allows none.
inline bool InstallSeccompFilter(sock_filter* filter, size_t count) {
  sock_fprog program{static_cast<unsigned short>(count), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// From now on, in the calling process only, every positioned write of
// exactly `count` bytes at `offset` fails with `error` (a seccomp filter on
// pwrite64: the system refuses the write itself, as a failing or full
// device would). Permanent for the process; call it in a child. False when
// the system allows no filter.
inline bool FailWritesOf(uint64_t count, uint64_t offset, int error) {
  const auto low = [](uint64_t v) { return static_cast<uint32_t>(v & 0xFFFFFFFFu); };
  const auto high = [](uint64_t v) { return static_cast<uint32_t>(v >> 32); };
  const auto arg_low = [](int n) { return static_cast<uint32_t>(offsetof(seccomp_data, args) + n * 8); };
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 0, 9),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(2)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low(count), 0, 7),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(2) + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high(count), 0, 5),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(3)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, low(offset), 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arg_low(3) + 4),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, high(offset), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return InstallSeccompFilter(filter, sizeof filter / sizeof filter[0]);
}

// From now on, in the calling process only, every call of the system call
// `number` fails with `error`. As FailWritesOf: permanent, for a child;
// false when the system allows no filter.
inline bool FailEveryCallOf(uint32_t number, int error) {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<uint32_t>(error) & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  return InstallSeccompFilter(filter, sizeof filter / sizeof filter[0]);
}

// Every positioned write fails with `error` (a device that has become full
// or failed for good).
inline bool FailEveryWrite(int error) { return FailEveryCallOf(__NR_pwrite64, error); }

// Every fsync fails with `error`: the sync of a whole file or of a folder
// (a file's data alone is flushed with fdatasync, which is left alone).
inline bool FailEveryFsync(int error) { return FailEveryCallOf(__NR_fsync, error); }

}  // namespace zettest
