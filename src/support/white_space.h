// Unicode White_Space trimming for UTF-8 text typed or pasted by users.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumivane {

// Removes Unicode White_Space characters from both ends of UTF-8 text.
// Malformed or overlong sequences are not white space and stay.
std::string_view trim_unicode_white_space(std::string_view text);

// The length in bytes of the White_Space character that starts at `at`
// (i < text.size()), or 0 when none does.
std::size_t unicode_white_space_length_at(std::string_view text, std::size_t at);

}  // namespace lumivane
