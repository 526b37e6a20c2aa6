/*
 * POSIX tests of the host layer: error texts, read_file, is_file, executable_path, parent, join
 * and path_text. The whole file compiles only where _WIN32 is not defined. File tests use the
 * HostTest fixture, whose SetUp makes a temporary directory and whose TearDown removes it, and
 * write their files into it. pattern supplies reproducible byte content. Expected error texts are
 * the system's description followed by " (os error N)".
 */
#ifndef _WIN32

#include "os/host.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "support/host.h"

namespace brjny::os {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A fresh directory for one test, removed with everything in it afterwards.
class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("brjny-os");
    // An empty path means make_temp_dir failed; the fatal assertion stops the test before any file
    // is written relative to the working directory.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The error_code overload of remove_all reports failure through `ignored` instead of throwing
    // out of TearDown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path write(const std::string& name, const Bytes& bytes) const {
    const fs::path path = dir_ / name;
    // The default open mode truncates, so writing the same name again replaces the earlier
    // content, as ReadFileGivesExactlyTheBytes relies on.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

// Byte i is the low eight bits of i*7 + i/251, so i = 1 gives 7 and i = 300 gives 2101 mod 256 =
// 53; the i/251 term adds one every 251 bytes, so the sequence does not simply repeat every 256
// bytes.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

// Code 0 and a code the system does not know still get a description and the suffix.
TEST(OsErrorText, DescriptionAndCode) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {ENOENT, "No such file or directory (os error 2)"},
      {EISDIR, "Is a directory (os error 21)"},
      {ENOTDIR, "Not a directory (os error 20)"},
      {0, "Success (os error 0)"},
      {123456, "Unknown error 123456 (os error 123456)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(os_error_text(c.code), c.text);
  }
}

TEST_F(HostTest, ReadFileGivesExactlyTheBytes) {
  const Bytes nul_and_high = {0x00, 0xFF, 0x0A, 0x00};
  // Sizes range from zero to past 200 KiB, and the last one is not a round number.
  const Bytes cases[] = {{}, {0x42}, nul_and_high, pattern(64 * 1024), pattern(200 * 1024 + 3)};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    // Every case writes to the same name, overwriting the one before.
    const auto read = read_file(write("file", bytes));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(*read, bytes);
  }
}

// A pipe reports no size, so the whole content arrives through the buffer's growth.
TEST_F(HostTest, ReadFileOfUnknownSizeGrows) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // 300,001 bytes, so the read must keep going well past any first guess at the size.
  const Bytes bytes = pattern(300 * 1000 + 1);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
  // thread while read_file opens the read end; the reader sees end of file once the stream closes
  // at the end of the lambda.
  std::thread writer([&] {
    std::ofstream out(fifo, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  });
  const auto read = read_file(fifo);
  // Joined after the read, because the writer only finishes once the reader has taken every byte.
  writer.join();
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(*read, bytes);
}

TEST_F(HostTest, ReadFileFailures) {
  const fs::path file = write("file", {0x01});
  fs::create_directory(dir_ / "dir");
  struct Case {
    fs::path path;
    const char* text;
  };
  // Appending "x" to a regular file asks for a file inside a non-directory, which gives ENOTDIR;
  // the empty path gives ENOENT.
  const Case cases[] = {
      {dir_ / "missing", "No such file or directory (os error 2)"},
      {dir_ / "dir", "Is a directory (os error 21)"},
      {file / "x", "Not a directory (os error 20)"},
      {"", "No such file or directory (os error 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const auto read = read_file(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, c.text);
  }
}

// AddressSanitizer reserves the address space for itself and aborts on a failed allocation.
#if !defined(__SANITIZE_ADDRESS__)
// Exits with 0 when reading `path` within 4 GiB of address space fails with "out of memory".
[[noreturn]] void read_with_little_memory(const fs::path& path) {
  // rlim_t{4} << 30 is 4294967296 bytes; the soft and the hard limit are both set, and this only
  // ever runs in the death-test child.
  const rlimit limit{.rlim_cur = rlim_t{4} << 30, .rlim_max = rlim_t{4} << 30};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    // Exit code 2 tells a failed setrlimit apart from 1, a read that ended any other way; only 0
    // passes, and _Exit leaves the child without running exit handlers.
    std::_Exit(2);
  }
  const auto read = read_file(path);
  std::_Exit(!read.has_value() && read.error().text == "out of memory" ? 0 : 1);
}
#endif

// A sparse file larger than the address space allowed to the child process.
TEST_F(HostTest, ReadFileTooLargeForMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "not under AddressSanitizer";
#else
  // The file is made empty, then extended to 64 << 30 bytes, 64 GiB, which is far more than the 4
  // GiB the child may map.
  const fs::path big = write("big", {});
  fs::resize_file(big, std::uintmax_t{64} << 30);
  // EXPECT_EXIT runs the function in a child process, so the address-space limit never touches
  // this process; the empty pattern accepts any stderr.
  EXPECT_EXIT(read_with_little_memory(big), testing::ExitedWithCode(0), "");
#endif
}

TEST_F(HostTest, IsFileFollowsLinksAndRefusesDirectories) {
  const fs::path file = write("file", {0x01});
  const fs::path empty = write("empty", {});
  fs::create_directory(dir_ / "dir");
  // The dangling link points at a name that is never created.
  fs::create_symlink(file, dir_ / "link-to-file");
  fs::create_symlink(dir_ / "dir", dir_ / "link-to-dir");
  fs::create_symlink(dir_ / "missing", dir_ / "dangling");
  // A FIFO is expected to count as a file: is_file refuses only directories and whatever cannot be
  // reached.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  struct Case {
    fs::path path;
    bool is_file;
  };
  const Case cases[] = {
      {file, true},
      {empty, true},
      {dir_ / "link-to-file", true},
      {dir_ / "fifo", true},  // anything but a directory
      {dir_ / "dir", false},
      {dir_ / "link-to-dir", false},
      {dir_ / "dangling", false},
      {dir_ / "missing", false},
      {file / "x", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(is_file(c.path), c.is_file);
  }
}

// executable_path must give the absolute path of the running binary, named os_tests by the build.
TEST(ExecutablePath, NamesThisTestProgram) {
  const std::optional<fs::path> path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename(), "os_tests");
  EXPECT_TRUE(is_file(*path));
}

// Roots and the empty path have no parent, and a single relative name has the empty path as its
// parent; trailing separators and "." are skipped, while ".." counts as a name, so "a/.." gives
// "a".
TEST(PosixPath, Parent) {
  struct Case {
    const char* path;
    std::optional<fs::path> parent;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
      {"/.", std::nullopt},
      {"x", ""},
      {".", ""},
      {"./", ""},
      {R"(C:\x)", ""},  // '\' and drives mean nothing here
      {"./x", "."},
      {"a/b", "a"},
      {"a/b/", "a"},
      {"a/b/.", "a"},
      {"a//b", "a"},
      {"a/..", "a"},
      {"/a", "/"},
      {"/a/b", "/a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parent(c.path), c.parent);
  }
}

// An absolute name replaces the base, '\' is an ordinary byte, and ".." stays literal.
TEST(PosixPath, Join) {
  struct Case {
    const char* base;
    const char* name;
    const char* joined;
  };
  const Case cases[] = {
      {"data", "Resource.dll", "data/Resource.dll"},
      {"data/", "Resource.dll", "data/Resource.dll"},
      {"/", "x", "/x"},
      {"", "x", "x"},
      {"data", "/x", "/x"},
      {"data", R"(a\b)", R"(data/a\b)"},
      {"data", "../x", "data/../x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.name);
    EXPECT_EQ(join(c.base, c.name).native(), c.joined);
  }
}

// Every byte that cannot start a valid sequence becomes its own U+FFFD, including each byte of an
// overlong form or a surrogate; a valid lead cut short gives one U+FFFD for the whole cut
// sequence, so "\xE2\x82z" gives one U+FFFD and then "z".
TEST(PathText, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // The UTF-8 encoding of U+FFFD.
  const std::string fffd = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"ascii", "dir/Resource.dll", "dir/Resource.dll"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
      {"stray continuation", "a\x80z", "a" + fffd + "z"},
      {"invalid lead", "\xFF\xC1\xF5", fffd + fffd + fffd},
      {"overlong", "\xC0\xAF", fffd + fffd},
      {"overlong three bytes", "\xE0\x9F\xBF", fffd + fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut short by another character", "\xE2\x82z", fffd + "z"},
      {"cut short by the end", "x\xF0\x9F\x98", "x" + fffd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // On POSIX, a fs::path made from a std::string keeps those bytes as its native form, so
    // path_text sees them unchanged.
    EXPECT_EQ(path_text(fs::path(c.bytes)), c.text);
  }
}

}  // namespace
}  // namespace brjny::os

#endif  // !_WIN32
