/*
 * Checks windows_error_text, which builds one UTF-8 line from an error code and the outcome of the
 * description lookup: either a UTF-16 description or the error number of the lookup itself. A
 * table test covers trimming of trailing white space and the appended "(os error N)". Two more
 * tests cover a failed lookup and a description holding an unpaired surrogate, which both give an
 * "OS Error" line in place of the description.
 */
#include "os/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace brjny::os {
namespace {

TEST(WindowsErrorText, DescriptionLosesTrailingWhiteSpaceAndGainsTheCode) {
  // The code is an int, so a value above INT_MAX arrives negative and is printed as such.
  const struct {
    const char* what;
    int code;
    std::u16string description;
    std::string text;
  } table[] = {
      {"line break at the end", 2, u"The system cannot find the file specified.\r\n",
       "The system cannot find the file specified. (os error 2)"},
      {"no white space at the end", 5, u"Access is denied.", "Access is denied. (os error 5)"},
      {"Unicode white space at the end, white space inside and in front kept", 32,
       u" In use\tby another.\u00A0\u3000\u2029 \n", " In use\tby another. (os error 32)"},
      {"text that is not ASCII", 2, u"Le fichier sp\u00E9cifi\u00E9 est introuvable.\r\n",
       "Le fichier sp\xC3\xA9" "cifi\xC3\xA9 est introuvable. (os error 2)"},
      {"only white space", 8, u"\r\n", " (os error 8)"},
      {"a code past INT_MAX, as the int it is passed as", -2147024894, u"Not found.\r\n",
       "Not found. (os error -2147024894)"},
  };
  for (const auto& c : table) {
    // Names the row in any failure, since all rows share one EXPECT.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(windows_error_text(c.code, c.description), c.text);
  }
}

// A failed lookup is passed as std::unexpected holding the lookup's own error number, 317 here,
// which the text names.
TEST(WindowsErrorText, NoDescriptionNamesTheErrorOfTheRequest) {
  EXPECT_EQ(windows_error_text(123456, std::unexpected(317)),
            "OS Error 123456 (FormatMessageW() returned error 317)");
}

TEST(WindowsErrorText, MalformedDescriptionIsNotShown) {
  // An unpaired surrogate anywhere, the very end included.
  for (const std::u16string& description :
       {std::u16string{u'A', char16_t(0xD800), u'.'}, std::u16string{u'A', u'.', u'\r', u'\n', char16_t(0xDBFF)}}) {
    // Both descriptions give this same fixed text, so no half-converted description ever reaches
    // the caller.
    EXPECT_EQ(windows_error_text(2, description), "OS Error 2 (FormatMessageW() returned invalid UTF-16)");
  }
}

}  // namespace
}  // namespace brjny::os
