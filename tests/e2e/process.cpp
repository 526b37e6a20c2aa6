/*
 * Runs a program as a child process for the end-to-end tests. Child forks, points stdin at
 * /dev/null and stdout and stderr at files in its own temporary directory (or at descriptors the
 * Spawn gives), and execs with the full environment built by Environment. An exec failure comes
 * back as an errno value over a close-on-exec pipe, so end-of-file on that pipe means the exec
 * succeeded. run() starts a child, polls until it exits or the timeout passes, then reads both
 * captured files; Child's destructor kills and reaps a child that is still running.
 */
#include "process.h"

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brjny::e2e {

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A normal exit gives {status, 0}, and a death by signal gives {-1, signal}; any other status
// gives {-1, 0}.
Exit decode(int wstatus) {
  if (WIFEXITED(wstatus)) return {WEXITSTATUS(wstatus), 0};
  return {-1, WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0};
}

// Only async-signal-safe calls between fork and exec; a failure is sent back through `report`.
// out_fd and err_fd, when not -1, stand in for the files. SIGPIPE is set back to its default, as a
// user's shell has it, whatever the test runner chose for itself.
[[noreturn]] void exec_child(char* const* argv, char* const* envp, const char* cwd, const char* out,
                             const char* err, int out_fd, int err_fd, int inherit_fd, int report) {
  // stdin is /dev/null, so the child can never wait on terminal input.
  const int in = open("/dev/null", O_RDONLY);
  const int o = out_fd >= 0 ? out_fd : open(out, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int e = err_fd >= 0 ? err_fd : open(err, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The steps are chained, so the first one that fails skips the exec and leaves its errno for the
  // report. F_SETFD with 0 clears close-on-exec on inherit_fd alone, so that one descriptor
  // survives the exec.
  if (in >= 0 && o >= 0 && e >= 0 && dup2(in, 0) >= 0 && dup2(o, 1) >= 0 && dup2(e, 2) >= 0 &&
      chdir(cwd) == 0 && (inherit_fd < 0 || fcntl(inherit_fd, F_SETFD, 0) == 0) &&
      signal(SIGPIPE, SIG_DFL) != SIG_ERR) {
    execve(argv[0], argv, envp);
  }
  // execve returns only on failure, so reaching this line always means the child did not start;
  // the parent reads the code and reaps the 127 exit.
  const int code = errno;
  (void)!write(report, &code, sizeof code);
  _exit(127);
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the XXXXXX in place in the string's buffer, which is why pattern becomes the
  // path.
  std::string pattern = (std::filesystem::temp_directory_path() / "brjny-e2e-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");  // nothing of a run can go on without its directory
    std::abort();
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Errors are ignored, so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

// Copies the current process's environment; an entry without '=' is skipped, and for a repeated
// name the later entry wins.
Environment::Environment() {
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto eq = text.find('=');
    if (eq != std::string::npos) vars_[text.substr(0, eq)] = text.substr(eq + 1);
  }
}

Environment& Environment::set(const std::string& name, const std::string& value) {
  vars_[name] = value;
  return *this;
}

Environment& Environment::unset(const std::string& name) {
  vars_.erase(name);
  return *this;
}

// An unset name and an empty value both give an empty string.
std::string Environment::get(const std::string& name) const {
  const auto it = vars_.find(name);
  return it == vars_.end() ? std::string() : it->second;
}

std::vector<std::string> Environment::entries() const {
  std::vector<std::string> out;
  for (const auto& [name, value] : vars_) out.push_back(name + "=" + value);
  return out;
}

Child::Child(const Spawn& spawn) {
  // argv_text and env_text stay alive until the fork, since argv and envp point into their
  // buffers; the child gets its own copy of them.
  std::vector<std::string> argv_text = spawn.argv;
  std::vector<std::string> env_text = spawn.env.entries();
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = spawn.cwd.string();
  const std::string out = (streams_.path() / "stdout").string();
  const std::string err = (streams_.path() / "stderr").string();

  int report[2];
  // An empty argv would give execve a null program path, so it is refused before forking.
  if (argv_text.empty() || pipe2(report, O_CLOEXEC) != 0) {
    start_error_ = "cannot prepare the child";
    return;
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    exec_child(argv.data(), envp.data(), cwd.c_str(), out.c_str(), err.c_str(), spawn.stdout_fd.value_or(-1),
               spawn.stderr_fd.value_or(-1), spawn.inherit_fd.value_or(-1), report[1]);
  }
  // The parent closes its write end; otherwise read below would never see end-of-file after the
  // child's copy closes on exec.
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    start_error_ = std::string("fork: ") + std::strerror(errno);
    return;
  }
  int code = 0;
  ssize_t n;
  // The read is retried after a signal. n == 0 means the exec succeeded, and n > 0 carries the
  // child's errno.
  do {
    n = read(report[0], &code, sizeof code);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int ignored;
    // The child has already called _exit(127), so this reap returns promptly and leaves no zombie.
    waitpid(pid, &ignored, 0);
    start_error_ = "cannot start " + argv_text[0] + ": " + std::strerror(code);
    return;
  }
  pid_ = pid;
}

Child::~Child() {
  if (running()) {
    kill(pid_, SIGKILL);
    int ignored;
    waitpid(pid_, &ignored, 0);
  }
}

// The exit is decoded once and cached in exit_, so later calls, and send, never touch a pid that
// has been reaped and could be reused.
bool Child::running() {
  if (pid_ <= 0 || exit_) return false;
  int wstatus = 0;
  if (waitpid(pid_, &wstatus, WNOHANG) == pid_) {
    exit_ = decode(wstatus);
    return false;
  }
  return true;
}

void Child::send(int signal) const {
  if (pid_ > 0 && !exit_) kill(pid_, signal);
}

// Polls every 5 ms. On timeout it returns nullopt and leaves the child running, for the destructor
// to kill.
std::optional<Exit> Child::wait_for(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (running()) {
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return exit_;
}

std::string Child::out() const { return read_file(streams_.path() / "stdout"); }
std::string Child::err() const { return read_file(streams_.path() / "stderr"); }

// An empty element of PATH means the current directory. If no executable candidate is found, the
// bare name is returned unchanged.
std::string find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const auto dir = dirs.substr(0, colon);
    const auto candidate = std::filesystem::path(dir.empty() ? "." : dir) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return name;
}

// nullopt covers both a child that never started and one still running at the timeout, which is
// then killed as child goes out of scope.
std::optional<Result> run(const Spawn& spawn, std::chrono::milliseconds timeout) {
  Child child(spawn);
  if (!child.started()) return std::nullopt;
  const auto exit = child.wait_for(timeout);
  if (!exit) return std::nullopt;
  return Result{*exit, child.out(), child.err()};
}

}  // namespace brjny::e2e
