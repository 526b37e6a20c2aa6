/*
 * Tests the Windows path parser in os::win, which works on narrow string_views. parse_prefix gives
 * a path's leading prefix as a kind and a length in bytes. The tests of components, file_name,
 * file_stem, parent and join each check their rules against those prefix kinds. Verbatim paths
 * follow their own rules throughout: only '\' separates and "." is kept.
 */
#include "os/winpath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

namespace brjny::os::win {
namespace {

using Text = std::optional<std::string_view>;
// Stands for an expected absent result in the tables.
constexpr Text none = std::nullopt;

// The length counts bytes: "\\server\share" is 2 + 6 + 1 + 5 = 14, "\\?\x/y\z" is 4 + 3 = 7
// because '/' does not end a verbatim part, and "\\?\UNC\ser/ver\share" is 8 + 7 + 1 + 5 = 21.
TEST(WinPath, Prefix) {
  struct Case {
    std::string_view path;
    PrefixKind kind;
    std::size_t length;
  };
  const Case cases[] = {
      {"", PrefixKind::None, 0},
      {"x", PrefixKind::None, 0},
      {":", PrefixKind::None, 0},
      {"C", PrefixKind::None, 0},
      {"1:", PrefixKind::None, 0},
      {"C:", PrefixKind::Disk, 2},
      {"c:x", PrefixKind::Disk, 2},
      {R"(C:\x)", PrefixKind::Disk, 2},
      // Network: both names non-empty, or no prefix at all.
      {R"(\\server\share)", PrefixKind::Unc, 14},
      {R"(\\server\share\x)", PrefixKind::Unc, 14},
      {"//server/share/x", PrefixKind::Unc, 14},
      {R"(/\server/share)", PrefixKind::Unc, 14},
      {R"(\\server)", PrefixKind::None, 0},
      {R"(\\server\)", PrefixKind::None, 0},
      {R"(\\server\\share)", PrefixKind::None, 0},
      {R"(\\\share)", PrefixKind::None, 0},
      {R"(\\)", PrefixKind::None, 0},
      // Device: '.' and a separator after the two separators.
      {R"(\\.\COM1)", PrefixKind::Device, 8},
      {R"(\\.\COM1\x)", PrefixKind::Device, 8},
      {"//./COM1/x", PrefixKind::Device, 8},
      {R"(\\.\)", PrefixKind::Device, 4},
      {R"(\\.)", PrefixKind::None, 0},  // a server "." without a share
      // Verbatim: exactly \\?\, and only '\' ends its parts.
      {R"(\\?\)", PrefixKind::Verbatim, 4},
      {R"(\\?\x\y)", PrefixKind::Verbatim, 5},
      {R"(\\?\x/y\z)", PrefixKind::Verbatim, 7},
      {R"(\\?/x)", PrefixKind::Unc, 5},  // a '/' among the four: a server "?" and a share "x"
      {"//?/x", PrefixKind::Unc, 5},
      {R"(\\?\C:)", PrefixKind::VerbatimDisk, 6},
      {R"(\\?\C:\x)", PrefixKind::VerbatimDisk, 6},
      {R"(\\?\C:x)", PrefixKind::Verbatim, 7},
      {R"(\\?\C:/x)", PrefixKind::Verbatim, 8},
      {R"(\\?\UNC\server\share)", PrefixKind::VerbatimUnc, 20},
      {R"(\\?\UNC\server\share\x)", PrefixKind::VerbatimUnc, 20},
      {R"(\\?\UNC/server\share)", PrefixKind::VerbatimUnc, 20},
      {R"(\\?\UNC\ser/ver\share)", PrefixKind::VerbatimUnc, 21},
      {R"(\\?\UNC\server)", PrefixKind::VerbatimUnc, 14},
      {R"(\\?\UNC\server\)", PrefixKind::VerbatimUnc, 14},  // no share: the '\' is the root
      {R"(\\?\UNC\)", PrefixKind::VerbatimUnc, 8},
      {R"(\\?\UNC)", PrefixKind::Verbatim, 7},
      {R"(\\?\unc\server)", PrefixKind::Verbatim, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Prefix prefix = parse_prefix(c.path);
    EXPECT_EQ(prefix.kind, c.kind);
    EXPECT_EQ(prefix.length, c.length);
  }
}

// Neither the prefix nor the root is a component, and empty parts from doubled separators are
// dropped; outside verbatim paths "." is dropped, while ".." is always kept; under a verbatim
// prefix, "." stays and "b/c" is one name.
TEST(WinPath, Components) {
  struct Case {
    std::string_view path;
    std::vector<std::string_view> parts;
  };
  const Case cases[] = {
      {"", {}},
      {R"(a/b\c)", {"a", "b", "c"}},
      {R"(\\a//b\\)", {"a", "b"}},  // no network prefix with an empty share
      {R"(C:\a\.\b\)", {"a", "b"}},
      {"./a/.", {"a"}},
      {"a/../b", {"a", "..", "b"}},
      {R"(\\server\share\x)", {"x"}},
      {R"(\\.\COM1\x)", {"x"}},
      {R"(\\?\C:\a\.\b/c\\d)", {"a", ".", "b/c", "d"}},
      {R"(\\?\UNC\server\share\..\x)", {"..", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(components(c.path), c.parts);
  }
}

// file_name is the last component, and there is none when that component is ".." or there are no
// components. The stem ends before the last '.' unless that dot opens the name, so ".x" keeps
// ".x", "..x" gives ".", and "a." gives "a". "c:x.jpg" has a drive prefix, while "std:x.jpg" has
// none, so its colon belongs to the name.
TEST(WinPath, FileNameAndStem) {
  struct Case {
    std::string_view path;
    Text name;
    Text stem;
  };
  const Case cases[] = {
      // The worked examples of the resource name index.
      {"title_background.jpg", "title_background.jpg", "title_background"},
      {"a.b.c", "a.b.c", "a.b"},
      {"a.", "a.", "a"},
      {".x", ".x", ".x"},
      {"..x", "..x", "."},
      {"readme", "readme", "readme"},
      {R"(dir\x.jpg)", "x.jpg", "x"},
      {"dir/sub/", "sub", "sub"},
      {"a/..", none, none},
      {"c:x.jpg", "x.jpg", "x"},
      {"std:x.jpg", "std:x.jpg", "std:x"},
      {" std:x.jpg", " std:x.jpg", " std:x"},
      {"STD:x.jpg", "STD:x.jpg", "STD:x"},
      {" x.jpg ", " x.jpg ", " x"},
      {"caf\xC3\xA9.jpg", "caf\xC3\xA9.jpg", "caf\xC3\xA9"},
      {"#101", "#101", "#101"},
      {"", none, none},
      // Nothing but a prefix, a root or "." steps.
      {".", none, none},
      {"..", none, none},
      {"a/b/.", "b", "b"},
      {"C:", none, none},
      {R"(C:\)", none, none},
      {R"(\\server\share\)", none, none},
      {R"(\\.\COM1)", none, none},
      // Verbatim: "." stays the last component, '/' is part of a name.
      {R"(\\?\C:\a\.)", none, none},
      {R"(\\?\C:\a/b.c)", "a/b.c", "a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(file_name(c.path), c.name);
    EXPECT_EQ(file_stem(c.path), c.stem);
  }
}

// A path that is only a prefix or a root has no parent; "C:\x" keeps the root as "C:\", while
// "C:x" gives the bare "C:". ".." is not resolved, so "a/.." gives "a", and under a verbatim
// prefix "." is a component, so "\\?\C:\a\." gives "\\?\C:\a".
TEST(WinPath, Parent) {
  struct Case {
    std::string_view path;
    Text parent;
  };
  const Case cases[] = {
      {"", none},
      {"C:", none},
      {R"(C:\)", none},
      {R"(\)", none},
      {"//", none},
      {R"(\.)", none},
      {R"(\\server\share)", none},
      {R"(\\server\share\)", none},
      {R"(\\.\COM1)", none},
      {R"(\\?\C:\)", none},
      {R"(\\?\UNC\server\share)", none},
      {"x", ""},
      {".", ""},
      {"./", ""},
      {"C:x", "C:"},
      {"C:.", "C:"},
      {R"(C:\x)", R"(C:\)"},
      {R"(C:\a\x)", R"(C:\a)"},
      {R"(a\b)", "a"},
      {R"(a\b\)", "a"},
      {"a//b//", "a"},
      {"a/b/.", "a"},
      {"./a", "."},
      {"a/..", "a"},
      {"/a", "/"},
      {"//a", "/"},
      {R"(\\server\share\x)", R"(\\server\share\)"},
      {R"(\\.\COM1\x)", R"(\\.\COM1\)"},
      {R"(\\?\C:\a\.)", R"(\\?\C:\a)"},
      {R"(\\?\C:\a/b)", R"(\\?\C:\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(parent(c.path), c.parent);
  }
}

// Outside verbatim bases the joined text is left unresolved. A verbatim base resolves the added
// path, with '/' as a separator there: from "\\?\C:\data", "..\..\x" first removes "data", then
// stops at the root, and gives "\\?\C:\x".
TEST(WinPath, Join) {
  struct Case {
    std::string_view base;
    std::string_view path;
    std::string_view joined;
  };
  const Case cases[] = {
      // A relative path goes after a '\', unless the base is empty, ends in a separator or is a
      // bare drive.
      {R"(C:\data)", "x.jpg", R"(C:\data\x.jpg)"},
      {R"(C:\data\)", "x.jpg", R"(C:\data\x.jpg)"},
      {"C:/data/", "x.jpg", "C:/data/x.jpg"},
      {"", "x.jpg", "x.jpg"},
      {"C:", "x.jpg", "C:x.jpg"},
      {"C:data", "x.jpg", R"(C:data\x.jpg)"},
      {"/data", "x", R"(/data\x)"},
      {R"(C:\data)", "", R"(C:\data\)"},
      // Separators, "." and ".." stay for the system to resolve.
      {R"(C:\data)", "a/../b", R"(C:\data\a/../b)"},
      {R"(C:\data)", "./x", R"(C:\data\./x)"},
      // A prefix replaces the base.
      {R"(C:\data)", R"(D:\x)", R"(D:\x)"},
      {R"(C:\data)", "D:x", "D:x"},
      {R"(C:\data)", R"(\\server\share\x)", R"(\\server\share\x)"},
      {R"(C:\data)", R"(\\.\COM1)", R"(\\.\COM1)"},
      {R"(\\?\C:\data)", R"(D:\x)", R"(D:\x)"},
      // A rooted path keeps only the base's prefix.
      {R"(C:\data)", R"(\x)", R"(C:\x)"},
      {R"(\\server\share\data)", "/x", R"(\\server\share/x)"},
      {R"(\\.\COM1\data)", R"(\x)", R"(\\.\COM1\x)"},
      {"data", R"(\x)", R"(\x)"},
      {R"(\\a\)", R"(\x)", R"(\x)"},  // no network prefix with an empty share
      // A verbatim base is rebuilt from components.
      {R"(\\?\C:\data)", "x", R"(\\?\C:\data\x)"},
      {R"(\\?\C:\data\)", "x", R"(\\?\C:\data\x)"},
      {R"(\\?\C:\data)", R"(a/./b\..\c)", R"(\\?\C:\data\a\c)"},
      {R"(\\?\C:\data)", R"(..\..\x)", R"(\\?\C:\x)"},
      {R"(\\?\C:\data)", R"(\x)", R"(\\?\C:\x)"},
      {R"(\\?\C:\data)", "/", R"(\\?\C:\)"},
      {R"(\\?\C:\data)", "", R"(\\?\C:\data)"},
      {R"(\\?\C:\a/b\.)", "x", R"(\\?\C:\a/b\.\x)"},
      {R"(\\?\C:\a\.)", "..", R"(\\?\C:\a\.)"},  // ".." removes names only
      {R"(\\?\C:)", "x", R"(\\?\C:\x)"},
      {R"(\\?\UNC\server\share)", "x", R"(\\?\UNC\server\share\x)"},
      {R"(\\?\UNC\server\share\data)", R"(\x)", R"(\\?\UNC\server\share\x)"},
      {R"(\\?\pipe)", "x", R"(\\?\pipe\x)"},
  };
  for (const Case& c : cases) {
    // The operands are turned into std::string, because string_view offers no operator+.
    SCOPED_TRACE(std::string(c.base) + " + " + std::string(c.path));
    EXPECT_EQ(join(c.base, c.path), c.joined);
  }
}

}  // namespace
}  // namespace brjny::os::win
