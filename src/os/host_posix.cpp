#ifndef _WIN32

#include "os/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>

namespace brjny::os {
namespace {

namespace fs = std::filesystem;

// Closes the descriptor on every way out of read_file.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

IoError last_error() { return {os_error_text(errno)}; }

IoError out_of_memory() { return {"out of memory"}; }

// Bytes read until end of file into `bytes`, which holds the expected size plus one byte, so a
// file of the size fstat reported is read without growing the buffer; files that report no
// size (pipes, /proc) or grow meanwhile make it grow.
std::expected<void, IoError> read_all(int fd, std::vector<std::uint8_t>& bytes) {
  std::size_t used = 0;
  for (;;) {
    if (used == bytes.size()) {
      bytes.resize(bytes.size() + std::max<std::size_t>(bytes.size(), 64 * 1024));
    }
    const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::unexpected(last_error());
    }
    if (n == 0) {
      bytes.resize(used);
      return {};
    }
    used += static_cast<std::size_t>(n);
  }
}

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";  // U+FFFD

// The bytes at `at` that form one valid UTF-8 sequence, or else the longest start of one that
// breaks off (at least one byte), which is shown as a single U+FFFD as Unicode recommends.
struct Utf8Step {
  std::size_t length;
  bool valid;
};

Utf8Step utf8_step(std::string_view s, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    return {1, true};
  }
  std::size_t length = 0;
  // The range of the second byte rules out overlong forms, surrogates and code points above
  // U+10FFFF; every further byte is 0x80-0xBF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    low = lead == 0xE0 ? 0xA0 : 0x80;
    high = lead == 0xED ? 0x9F : 0xBF;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;
  } else {
    return {1, false};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= s.size() || byte(at + i) < low || byte(at + i) > high) {
      return {i, false};
    }
    low = 0x80;
    high = 0xBF;
  }
  return {length, true};
}

}  // namespace

std::string os_error_text(int code) {
  std::string text = std::system_category().message(code);
  while (!text.empty() && std::string_view(" \t\n\v\f\r").find(text.back()) != std::string_view::npos) {
    text.pop_back();
  }
  return text + " (os error " + std::to_string(code) + ")";
}

std::expected<std::vector<std::uint8_t>, IoError> read_file(const fs::path& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return std::unexpected(last_error());
  }
  const FileDescriptor file(fd);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) {
    return std::unexpected(last_error());
  }
  const std::uintmax_t size =
      S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
  std::vector<std::uint8_t> bytes;
  if (size >= bytes.max_size()) {
    return std::unexpected(out_of_memory());
  }
  // The only exceptions here are the allocator's: a file too large to hold.
  try {
    bytes.resize(static_cast<std::size_t>(size) + 1);
    if (auto read = read_all(file.get(), bytes); !read) {
      return std::unexpected(read.error());
    }
  } catch (const std::bad_alloc&) {
    return std::unexpected(out_of_memory());
  } catch (const std::length_error&) {
    return std::unexpected(out_of_memory());
  }
  return bytes;
}

bool is_file(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::optional<fs::path> executable_path() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return std::nullopt;
  }
  return path;
}

std::optional<fs::path> parent(const fs::path& path) {
  // "a/b/" and "a/b/." name b: step over a trailing separator and "." steps first.
  fs::path named = path;
  while (named.has_relative_path() && (named.filename().empty() || named.filename() == ".")) {
    named = named.parent_path();
  }
  if (!named.has_relative_path()) {
    // Nothing but a root, or nothing at all; a relative path of "." steps is the current
    // directory, whose parent is the empty path like a bare file name's.
    if (path.has_relative_path() && !path.has_root_directory()) {
      return fs::path();
    }
    return std::nullopt;
  }
  return named.parent_path();
}

fs::path join(const fs::path& base, std::string_view name) { return base / fs::path(name); }

std::string path_text(const fs::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Step step = utf8_step(bytes, at);
    if (step.valid) {
      text.append(bytes, at, step.length);
    } else {
      text += replacement_character;
    }
    at += step.length;
  }
  return text;
}

}  // namespace brjny::os

#endif  // !_WIN32
