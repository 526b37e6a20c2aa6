#include "app/text.h"

#include <string>

#include "os/host.h"

namespace brjny {

// The host's text rendering replaces what is not text, so text is what survives the round trip.
bool valid_text(const std::filesystem::path::string_type& native) {
  const std::string text = os::path_text(std::filesystem::path(native));
  return std::filesystem::path(std::u8string(text.begin(), text.end())).native() == native;
}

}  // namespace brjny
