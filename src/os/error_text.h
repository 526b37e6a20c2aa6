#pragma once
// How a Windows error code is worded. Pure, so that every form is tested on every host: Wine
// words the descriptions differently from Windows and never hands out a malformed one.
#include <expected>
#include <string>

namespace brjny::os {

// `description` is what FormatMessageW gave for `code`, or the error it reported instead.
// Gives the description with trailing white space removed and " (os error N)", or one of the
// two forms that say why there is none.
std::string windows_error_text(int code, const std::expected<std::u16string, int>& description);

}  // namespace brjny::os
