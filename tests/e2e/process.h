// Starting the program (and Xvfb) as separate processes, the way a user's shell would.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace brjny::e2e {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The environment of a child: this process's own, with changes.
class Environment {
 public:
  Environment();  // a copy of this process's environment
  Environment& set(const std::string& name, const std::string& value);
  Environment& unset(const std::string& name);
  std::string get(const std::string& name) const;  // empty when not set
  std::vector<std::string> entries() const;

 private:
  std::map<std::string, std::string> vars_;
};

struct Exit {
  int status = -1;  // the exit status, or -1 when a signal ended the process
  int signal = 0;   // the signal that ended it, or 0
};

struct Spawn {
  std::vector<std::string> argv;
  Environment env;
  std::filesystem::path cwd = ".";
  std::optional<int> inherit_fd;  // one more descriptor the child keeps open under the same number
  std::optional<int> stdout_fd;   // standard output instead of a file; the child's out() is then empty
  std::optional<int> stderr_fd;   // likewise for standard error
};

// A running child whose standard output and error go to files, so that nothing blocks on a full pipe.
// The destructor kills a child that is still running.
class Child {
 public:
  explicit Child(const Spawn& spawn);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& start_error() const { return start_error_; }
  bool running();
  void send(int signal) const;
  // Waits at most `timeout` for the child to end.
  std::optional<Exit> wait_for(std::chrono::milliseconds timeout);
  std::string out() const;
  std::string err() const;

 private:
  TempDir streams_;
  pid_t pid_ = -1;
  std::optional<Exit> exit_;
  std::string start_error_;
};

// The first executable of this name on PATH, or the name itself.
std::string find_program(const std::string& name);

struct Result {
  Exit exit;
  std::string out, err;
};

// Runs a child to its end; gives nothing if it could not start or did not end within the timeout.
std::optional<Result> run(const Spawn& spawn, std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace brjny::e2e
