// The Windows host layer. Wine words system error descriptions differently from Windows, so
// the descriptions are never compared with a fixed text, only with os_error_text of the code.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>

#include "os/args.h"
#include "os/host.h"
#include "os/stack.h"
#include "support/host.h"

namespace brjny::os {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Placed inside wide paths to show that parent and join keep it and path_text replaces it.
constexpr wchar_t kHigh = 0xD800;  // an unpaired surrogate
// What path_text gives for each unpaired surrogate.
const std::string kFffd = "\xEF\xBF\xBD";

// A fresh directory for one test, removed with everything in it afterwards.
class HostTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::make_temp_dir("brjny-os");
    // A failed make_temp_dir stops the test here, so no file lands in the working directory.
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // The handle opened with no sharing is closed first; until then, the file in it cannot be
    // deleted and remove_all would leave it behind.
    if (held_ != INVALID_HANDLE_VALUE) CloseHandle(held_);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  fs::path write(const std::wstring& name, const Bytes& bytes) const {
    const fs::path path = dir_ / name;
    // Truncates by default, so writing a name again replaces its earlier content.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  // A new file that this test holds open, sharing it with nobody, until the test ends.
  fs::path lock(const std::wstring& name) {
    const fs::path path = dir_ / name;
    // Share mode 0 makes every other open of the file fail with ERROR_SHARING_VIOLATION while
    // held_ stays open, and CREATE_NEW fails if the name exists. held_ holds one handle, so a test
    // calls this at most once.
    held_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // EXPECT rather than ASSERT, because a gtest fatal assertion can only be used in a function
    // that returns void.
    EXPECT_NE(held_, INVALID_HANDLE_VALUE);
    return path;
  }

  fs::path dir_;
  HANDLE held_ = INVALID_HANDLE_VALUE;
};

Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  }
  return bytes;
}

TEST(OsErrorText, SystemDescriptionThenCode) {
  // Each code's text must be a real system description, not the "OS Error" fallback, with its
  // trailing white space trimmed before the suffix.
  for (const int code : {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    SCOPED_TRACE(code);
    const std::string text = os_error_text(code);
    const std::string suffix = " (os error " + std::to_string(code) + ")";
    ASSERT_TRUE(text.ends_with(suffix)) << text;
    const std::string description = text.substr(0, text.size() - suffix.size());
    EXPECT_FALSE(description.empty());
    // The cast to unsigned char keeps std::isspace defined for the bytes of non-ASCII UTF-8.
    EXPECT_FALSE(std::isspace(static_cast<unsigned char>(description.back()))) << text;
    EXPECT_FALSE(text.starts_with("OS Error")) << text;
  }
}

TEST(OsErrorText, CodeWithoutDescription) {
  // Bit 29 marks application-defined codes; the system describes none of them.
  const int code = 0x20003039;
  // FormatMessageW is expected to fail with ERROR_MR_MID_NOT_FOUND, and that number is named in
  // the fallback text.
  EXPECT_EQ(os_error_text(code),
            "OS Error " + std::to_string(code) + " (FormatMessageW() returned error " +
                std::to_string(ERROR_MR_MID_NOT_FOUND) + ")");
}

TEST_F(HostTest, ReadFileGivesExactlyTheBytes) {
  const Bytes nul_and_high = {0x00, 0xFF, 0x0A, 0x00};
  // Every case writes to the same name, each write replacing the one before.
  const Bytes cases[] = {{}, {0x42}, nul_and_high, pattern(64 * 1024), pattern(200 * 1024 + 3)};
  for (const Bytes& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    const auto read = read_file(write(L"file", bytes));
    ASSERT_TRUE(read.has_value()) << read.error().text;
    EXPECT_EQ(*read, bytes);
  }
}

TEST_F(HostTest, ReadFileNamedOutsideTheAnsiCodePage) {
  const Bytes bytes = pattern(1000);
  // An accented letter, a CJK character and an emoji, which takes a surrogate pair in UTF-16; no
  // single ANSI code page holds all three, so read_file must open the file by its wide name.
  const auto read = read_file(write(L"\u00E9\u4E2D\U0001F600.dll", bytes));
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(*read, bytes);
}

// Another program may hold the file open, even for writing, while it is read.
TEST_F(HostTest, ReadFileWhileAnotherHandleWrites) {
  const fs::path path = write(L"file", pattern(10));
  // This handle has write access and shares both reading and writing, so read_file's own open
  // succeeds only if its share mode allows an existing writer.
  const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  const auto read = read_file(path);
  // Closed before the assertions, so a failing ASSERT cannot return early and leave the handle
  // open.
  CloseHandle(writer);
  ASSERT_TRUE(read.has_value()) << read.error().text;
  EXPECT_EQ(*read, pattern(10));
}

// "missing/x" gives ERROR_PATH_NOT_FOUND because a directory along the way is absent, while a
// missing last name gives ERROR_FILE_NOT_FOUND; the held file gives ERROR_SHARING_VIOLATION.
TEST_F(HostTest, ReadFileFailuresCarryTheSystemCode) {
  const fs::path file = write(L"file", {0x01});
  fs::create_directory(dir_ / "dir");
  const fs::path locked = lock(L"locked");
  const struct {
    fs::path path;
    int code;
  } cases[] = {
      {dir_ / "missing", ERROR_FILE_NOT_FOUND},
      {dir_ / "missing" / "x", ERROR_PATH_NOT_FOUND},
      {dir_ / "dir", ERROR_ACCESS_DENIED},  // a directory is no file to read
      {locked, ERROR_SHARING_VIOLATION},
      {"", ERROR_PATH_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // The trace uses path_text, the UTF-8 form of the wide path.
    SCOPED_TRACE(path_text(c.path));
    const auto read = read_file(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().text, os_error_text(c.code));
  }
}

TEST_F(HostTest, IsFileRefusesDirectories) {
  const fs::path file = write(L"file", {0x01});
  const fs::path empty = write(L"empty", {});
  fs::create_directory(dir_ / "dir");
  // Held open with no sharing until TearDown, to show that is_file does not need to open the file.
  const fs::path locked = lock(L"locked");
  const struct {
    fs::path path;
    bool is_file;
  } cases[] = {
      {file, true},
      {empty, true},
      {locked, true},  // the test asks for no access, so no sharing rule stands in its way
      {dir_ / "dir", false},
      {dir_ / "missing", false},
      {file / "x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(path_text(c.path));
    EXPECT_EQ(is_file(c.path), c.is_file);
  }
}

TEST_F(HostTest, IsFileFollowsSymbolicLinks) {
  const fs::path file = write(L"file", {0x01});
  fs::create_directory(dir_ / "dir");
  // This flag lets the links be made without administrator rights where the system allows that.
  // The return values are not checked, because the loop below looks at what was actually made.
  const DWORD unprivileged = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  CreateSymbolicLinkW((dir_ / "link-to-file").c_str(), file.c_str(), unprivileged);
  CreateSymbolicLinkW((dir_ / "link-to-dir").c_str(), (dir_ / "dir").c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | unprivileged);
  CreateSymbolicLinkW((dir_ / "dangling").c_str(), (dir_ / "missing").c_str(), unprivileged);
  for (const char* link : {"link-to-file", "link-to-dir", "dangling"}) {
    // GetFileAttributesW reports on the link itself, so even the dangling link must show up as a
    // reparse point, or the test is skipped.
    const DWORD attributes = GetFileAttributesW((dir_ / link).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      GTEST_SKIP() << "this system made no symbolic link (Windows without the privilege, or Wine)";
    }
  }
  EXPECT_TRUE(is_file(dir_ / "link-to-file"));
  EXPECT_FALSE(is_file(dir_ / "link-to-dir"));
  EXPECT_FALSE(is_file(dir_ / "dangling"));
}

TEST(ExecutablePath, NamesThisTestProgram) {
  const std::optional<fs::path> path = executable_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_TRUE(path->is_absolute());
  // On Windows the binary carries the .exe extension.
  EXPECT_EQ(path->filename(), "os_tests.exe");
  EXPECT_TRUE(is_file(*path));
}

// Drive roots, bare drives and UNC share roots have no parent; both separators are accepted; the
// verbatim prefix is kept; and a path holding an unpaired surrogate keeps it in its parent.
TEST(WindowsPath, ParentByTheWindowsRules) {
  const struct {
    std::wstring path;
    std::optional<std::wstring> parent;
  } cases[] = {
      {L"", std::nullopt},
      {L"C:\\", std::nullopt},
      {L"C:", std::nullopt},
      {L"\\\\server\\share\\", std::nullopt},
      {L"Resource.dll", L""},
      {L"C:\\Games\\Resource.dll", L"C:\\Games"},
      {L"C:/Games/Resource.dll", L"C:/Games"},
      {L"C:\\Games\\", L"C:\\"},
      {L"\\\\?\\C:\\Games\\Resource.dll", L"\\\\?\\C:\\Games"},
      {L"C:\\Jeux \u00E9t\u00E9\\Resource.dll", L"C:\\Jeux \u00E9t\u00E9"},
      {std::wstring(L"C:\\x") + kHigh + L"\\Resource.dll", std::wstring(L"C:\\x") + kHigh},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(path_text(c.path));
    const std::optional<fs::path> parent_path = parent(c.path);
    // Presence is compared first, so the value is only read when both sides have one.
    ASSERT_EQ(parent_path.has_value(), c.parent.has_value());
    if (parent_path) {
      EXPECT_EQ(parent_path->native(), *c.parent);
    }
  }
}

// The name is UTF-8 and is joined onto a wide base: a bare drive takes the name without a
// separator, a name with its own drive replaces the base, and a rooted name keeps only the base's
// drive. Under a verbatim base, "a/./b/../x.jpg" is resolved to "a\x.jpg".
TEST(WindowsPath, JoinByTheWindowsRules) {
  const struct {
    std::wstring base;
    std::string name;
    std::wstring joined;
  } cases[] = {
      {L"C:\\Games", "Resource.dll", L"C:\\Games\\Resource.dll"},
      {L"C:\\Games\\", "Resource.dll", L"C:\\Games\\Resource.dll"},
      {L"C:", "Resource.dll", L"C:Resource.dll"},
      {L"", "Resource.dll", L"Resource.dll"},
      {L"C:\\Games", "D:\\x.jpg", L"D:\\x.jpg"},
      {L"C:\\Games", "\\x.jpg", L"C:\\x.jpg"},
      {L"\\\\?\\C:\\Games", "a/./b/../x.jpg", L"\\\\?\\C:\\Games\\a\\x.jpg"},
      {L"C:\\Jeux \u00E9t\u00E9", "\xC3\xA9t\xC3\xA9.jpg", L"C:\\Jeux \u00E9t\u00E9\\\u00E9t\u00E9.jpg"},
      {std::wstring(L"C:\\x") + kHigh, "Resource.dll", std::wstring(L"C:\\x") + kHigh + L"\\Resource.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(path_text(c.base) + " + " + c.name);
    EXPECT_EQ(join(c.base, c.name).native(), c.joined);
  }
}

// Each unpaired surrogate, high or low, becomes one U+FFFD; DC00 followed by D800 is low before
// high, which is no pair, so it gives two.
TEST(PathText, UnpairedSurrogatesBecomeReplacementCharacters) {
  const struct {
    std::wstring path;
    std::string text;
  } cases[] = {
      {L"C:\\Games\\Resource.dll", "C:\\Games\\Resource.dll"},
      {L"C:\\\u00E9\u4E2D\U0001F600", "C:\\\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {std::wstring(L"C:\\x") + kHigh + L"y", "C:\\x" + kFffd + "y"},
      {std::wstring(L"C:\\x") + wchar_t(0xDC00) + kHigh, "C:\\x" + kFffd + kFffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(path_text(c.path), c.text);
  }
}

// The arguments the parent passes to the child below, and what process_args must make of them.
const std::wstring kChildArgs = std::wstring(L"plain \"with space\" \u00E9\u4E2D x") + kHigh + L"y";
// The quotes group "with space" and are then dropped; the last argument still holds kHigh.
const std::vector<std::wstring> kChildExpected = {L"plain", L"with space", L"\u00E9\u4E2D",
                                                  std::wstring(L"x") + kHigh + L"y"};

// Run only as the child of the next test, with kChildArgs after the gtest options.
TEST(ProcessArgs, DISABLED_Child) {
  // process_args receives the CRT's narrow __argc and __argv, yet must give back the arguments
  // with kHigh intact.
  const std::vector<std::wstring> args = process_args(__argc, __argv);
  ASSERT_GE(args.size(), kChildExpected.size());
  // Only the tail is compared, because the gtest options come before kChildArgs.
  const std::vector<std::wstring> tail(args.end() - static_cast<std::ptrdiff_t>(kChildExpected.size()), args.end());
  EXPECT_EQ(tail, kChildExpected);
}

TEST(ProcessArgs, ComeFromTheWideCommandLineUnchanged) {
  // The program runs itself again, filtered to the disabled child test and with it enabled; exit
  // code 0 means the child's assertions passed.
  EXPECT_EQ(test::run_this_program(L"--gtest_also_run_disabled_tests --gtest_filter=ProcessArgs.DISABLED_Child " +
                                   kChildArgs),
            0)
      << "the child found other arguments";
}

// noinline gives this function a frame of its own, so the first captured frame returns into it.
__attribute__((noinline)) std::string stack_from_here() {
  std::string text = capture_stack_text();
  asm volatile("");  // keeps the call from becoming a tail call
  return text;
}

__attribute__((noinline)) std::string stack_through_wrapper() {
  // The argument 1 drops one frame, so this stack has one frame fewer than stack_from_here's, as
  // the last test checks.
  std::string text = capture_stack_text(1);
  asm volatile("");
  return text;
}

TEST(CaptureStackText, FramesAsModuleAndOffset) {
  const std::string text = stack_from_here();
  // A frame outside every module (code the system made at run time) shows the bare address.
  const std::regex line(R"( {0,3}\d+: ([^+\n]+\+)?0x[0-9a-f]+)");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    // A last line without '\n' fails here and is never read as a partial line.
    ASSERT_NE(end, std::string::npos) << "every line ends with a line feed";
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_GE(lines.size(), 2u) << text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    EXPECT_TRUE(std::regex_match(lines[i], line));
    EXPECT_EQ(lines[i].substr(0, 4), std::string(4 - std::to_string(i).size(), ' ') + std::to_string(i));
  }
  // The innermost frame returns into stack_from_here, inside this program's own image.
  const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
  // GetModuleHandleW(nullptr) gives this program's load address, so `function` is the offset of
  // stack_from_here inside the image, the same kind of offset the text prints.
  const auto function = reinterpret_cast<std::uintptr_t>(&stack_from_here) - base;
  ASSERT_TRUE(lines[0].starts_with("   0: os_tests.exe+0x")) << lines[0];
  // The hex digits after "+0x" are parsed in base 16.
  const std::uintptr_t offset = std::stoull(lines[0].substr(lines[0].find("+0x") + 3), nullptr, 16);
  EXPECT_GT(offset, function);
  // The return address lies just past the call inside stack_from_here, so it falls after the
  // function's start and within its first 256 bytes.
  EXPECT_LT(offset, function + 256);
}

TEST(CaptureStackText, SkipsTheFramesOfAWrapper) {
  // Both are called from this test, so past its frame the two stacks are the same; the wrapped
  // one lacks the wrapper's frame.
  const auto frames = [](const std::string& text) {
    std::vector<std::string> places;  // the lines without their numbers
    for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
      // Skips the six columns of "   0: " to keep only the module and offset.
      places.push_back(text.substr(at + 6, text.find('\n', at) - at - 6));
    }
    return places;
  };
  const std::vector<std::string> direct = frames(stack_from_here());
  const std::vector<std::string> wrapped = frames(stack_through_wrapper());
  // The wrapped stack lacks one frame.
  ASSERT_EQ(wrapped.size() + 1, direct.size());
  // Index 0 is left out: wrapped[0] and direct[1] both return into this test, but from different
  // call sites.
  for (std::size_t i = 1; i < wrapped.size(); ++i) {
    EXPECT_EQ(wrapped[i], direct[i + 1]) << i;
  }
}

}  // namespace
}  // namespace brjny::os
