// Unicode White_Space trimming for UTF-8 text typed or pasted by users.
#pragma once

#include <string_view>

namespace lumivane {

// Removes Unicode White_Space characters from both ends of UTF-8 text.
// Malformed or overlong sequences are not white space and stay.
std::string_view trim_unicode_white_space(std::string_view text);

}  // namespace lumivane
