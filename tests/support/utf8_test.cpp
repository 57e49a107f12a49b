#include "support/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace {

// ASCII is skipped eight bytes at a time: a fault must be seen wherever it
// falls, in a skipped word or in the rest after it.
TEST(Utf8, FaultsAreFoundAtEveryPosition) {
  EXPECT_TRUE(is_utf8(""));
  for (std::size_t at = 0; at < 20; ++at) {
    const std::string ascii(20, 'a');
    struct Case {
      std::string_view piece;
      bool valid;
    } cases[] = {
        {"\xC3\xA9", true},          {"\xF0\x9F\x98\x80", true}, {std::string_view("\0", 1), false},
        {"\xFF", false},             {"\xC3", false},            {"\xC0\xAF", false},
        {"\xED\xA0\x80", false},     {"\xF4\x90\x80\x80", false}, {"\x80", false},
    };
    for (const Case& c : cases) {
      std::string text = ascii.substr(0, at) + std::string(c.piece) + ascii.substr(at);
      EXPECT_EQ(is_utf8(text), c.valid) << at << " " << testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace lumivane
