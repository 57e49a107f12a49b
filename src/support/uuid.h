// Version-4 UUIDs from the system random source, written in the canonical
// 36-character lower-case hyphenated form, and the check for that form.
#pragma once

#include <string>
#include <string_view>

namespace lumivane {

// e.g. "3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6a"
std::string new_uuid_v4();

// True when the text is a UUID in canonical form: 8-4-4-4-12 lower-case
// hexadecimal digits. The version is not examined (ids read back from disk
// are accepted whatever their version); upper case, braces, URN and the
// 32-digit form are refused.
bool is_canonical_uuid(std::string_view text);

// is_canonical_uuid plus version 4 and the RFC 4122 variant.
bool is_lowercase_uuid_v4(std::string_view text);

}  // namespace lumivane
