/*
 * Turns the host of a URL into its normalized text, or fails with one shared error. parse_host
 * picks the route: a bracketed host is parsed into eight 16-bit pieces and written back
 * compressed, and an opaque host is checked and percent-encoded. Other hosts are percent-decoded
 * and converted to ASCII label by label; if the last label then looks like a number, the whole
 * must be an IPv4 address. That order matters, since the number test has to see the decoded and
 * mapped form.
 */
#include "support/url/host.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "support/ascii.h"
#include "support/byte_table.h"
#include "support/url/percent_encoding.h"

namespace lumivane::url {
namespace {

constexpr char kInvalidHost[] = "invalid host";

constexpr bool is_forbidden_host_byte_computed(unsigned char b) {
  switch (b) {
    case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
    case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
      return true;
    default:
      return false;
  }
}

// A domain is checked after percent-decoding, so a % still present is an error. Opaque hosts may
// keep theirs.
constexpr bool is_forbidden_domain_byte_computed(unsigned char b) {
  return is_forbidden_host_byte_computed(b) || b <= 0x1F || b == '%' || b == 0x7F;
}

// Both sets as tables, made once from the rules above: every byte of a host
// is looked up.
constexpr auto kForbiddenHostBytes = byte_table(is_forbidden_host_byte_computed);
constexpr auto kForbiddenDomainBytes = byte_table(is_forbidden_domain_byte_computed);

bool is_forbidden_host_byte(unsigned char b) { return kForbiddenHostBytes[b]; }
bool is_forbidden_domain_byte(unsigned char b) { return kForbiddenDomainBytes[b]; }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Empty parts are kept, so the result holds at least one part and parse_ipv4 may call back() on
// it. The parts are views into s.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// Values past 2^32 only need to be known as "too large"; saturate there.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// A 0x prefix means hexadecimal and another leading 0 octal, so 0x10 is 16 and 010 is 8. A bare 0x
// leaves no digits and counts as 0.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : input) {
    int d = ascii_hex_value(c);
    if (d < 0 || d >= radix) return std::nullopt;
    value = value * radix + d;
    // From the cap, the next step reaches at most 2^40 * 16 + 15, which cannot overflow 64 bits.
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  // The last label, or the one before a final empty label.
  if (input.empty()) return false;
  if (input.back() == '.') input.remove_suffix(1);
  std::size_t dot = input.rfind('.');
  std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // Digits suffice even when they are no valid number: 09 is bad octal, yet it counts here, so
  // parse_ipv4 rejects the host instead of letting it pass as a name.
  if (all_ascii_digits(last)) return true;
  return parse_ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return fail(kInvalidHost);
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return fail(kInvalidHost);
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return fail(kInvalidHost);
  }
  // The last number fills the bytes that the earlier ones leave over. In 127.1 there are two
  // numbers, so the limit is 2^24 and the address is 1 + (127 << 24), written 127.0.0.1.
  std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return fail(kInvalidHost);
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift) out += '.';
  }
  return out;
}

Result<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece = 0;
  // Index of the piece after "::", which itself takes up one zero piece. It is set once; a second
  // "::" fails.
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < input.size() ? static_cast<unsigned char>(input[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return fail(kInvalidHost);
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    if (piece == 8) return fail(kInvalidHost);
    if (at(p) == ':') {
      if (compress) return fail(kInvalidHost);
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && at(p) != -1 && ascii_hex_value(static_cast<char>(at(p))) >= 0) {
      value = value * 16 + ascii_hex_value(static_cast<char>(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0) return fail(kInvalidHost);
      // The digits just read as hexadecimal belong to a dotted IPv4 tail, so they are read again
      // as decimal. The tail fills two pieces, hence at most six before it.
      p -= length;
      if (piece > 6) return fail(kInvalidHost);
      int numbers_seen = 0;
      while (at(p) != -1) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) {
            ++p;
          } else {
            return fail(kInvalidHost);
          }
        }
        if (at(p) == -1 || !is_ascii_digit(static_cast<char>(at(p)))) return fail(kInvalidHost);
        while (at(p) != -1 && is_ascii_digit(static_cast<char>(at(p)))) {
          int number = at(p) - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return fail(kInvalidHost);
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return fail(kInvalidHost);
          ++p;
        }
        // Two decimal numbers share a piece: 192.168 gives 192 * 256 + 168 = 0xc0a8.
        address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return fail(kInvalidHost);
      break;
    } else if (at(p) == ':') {
      ++p;
      // A single colon at the end fails, while 1:: passes because a second colon follows.
      if (at(p) == -1) return fail(kInvalidHost);
    } else if (at(p) != -1) {
      return fail(kInvalidHost);
    }
    address[piece] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. For ::1,
    // compress is 1 and piece 2, so one swap exchanges address[1] and address[7].
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return fail(kInvalidHost);
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // Compress the first longest run of two or more zero pieces.
  int best_start = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // The strict comparison keeps the first of equally long runs, and starting from 1 leaves a
    // lone zero uncompressed.
    if (j - i > best_len) {
      best_start = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  char buf[8];
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (i == best_start) {
      // Past the start, the previous piece has already written one colon, so one more completes
      // the "::". 1:0:0:2:0:0:0:3 becomes [1:0:0:2::3].
      out += (i == 0) ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::snprintf(buf, sizeof buf, "%x", address[i]);
    out += buf;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// An empty input is accepted and gives an empty host.
Result<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_byte(static_cast<unsigned char>(c))) return fail(kInvalidHost);
  }
  return percent_encode(input, PercentEncodeSet::kC0Control);
}

bool is_xn_label(std::string_view label) {
  return label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
         label[3] == '-';
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Length of a label separator at `i`: "." or one of the three dots that IDNA
// maps to it (U+3002, U+FF0E, U+FF61); 0 when there is none.
std::size_t separator_at(std::string_view s, std::size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return s[i] == '.' ? 1 : 0;
  std::string_view rest = s.substr(i);
  if (rest.starts_with("\xE3\x80\x82") || rest.starts_with("\xEF\xBC\x8E") || rest.starts_with("\xEF\xBD\xA1")) return 3;
  return 0;
}

// One label through libidn2, appended to `ascii`; false when it has no
// ASCII form. Labels go one at a time so that ASCII labels and the whole
// name are not held to DNS lengths, which the URL Standard does not check.
bool append_label_ascii(std::string& ascii, std::string_view label) {
  // An ASCII label is just lowercased, and an empty one passes, which keeps a trailing dot. xn--
  // labels go through the library so that their encoding is checked.
  if (is_ascii(label) && !is_xn_label(label)) {
    for (char c : label) ascii += ascii_lower(c);
    return true;
  }
  std::string input(label);
  char* out = nullptr;
  int rc = idn2_to_ascii_8z(input.c_str(), &out, IDN2_NONTRANSITIONAL);
  // Takes ownership before the result is checked, so the early return frees the buffer as well.
  std::unique_ptr<char, decltype(&std::free)> owned(out, &std::free);
  if (rc != IDN2_OK || out == nullptr) return false;
  ascii += out;
  return true;
}

}  // namespace

Result<std::string> domain_to_ascii(std::string_view domain) {
  // ASCII is left unchanged by the mapping apart from case, so a forbidden
  // ASCII byte fails either way; checking first keeps NUL out of libidn2.
  for (char c : domain) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail(kInvalidHost);
  }
  if (!is_valid_utf8(domain)) return fail(kInvalidHost);
  std::string ascii;
  ascii.reserve(domain.size());
  std::size_t start = 0;
  // i runs up to domain.size() itself, so the last label takes the same path as the others.
  for (std::size_t i = 0;; ++i) {
    std::size_t sep = i < domain.size() ? separator_at(domain, i) : 0;
    if (i < domain.size() && sep == 0) continue;
    if (!append_label_ascii(ascii, domain.substr(start, i - start))) return fail(kInvalidHost);
    if (i >= domain.size()) break;
    ascii += '.';
    // Together with the loop's own step this passes the whole separator, which may be three bytes
    // long.
    i += sep - 1;
    start = i + 1;
  }
  if (ascii.empty()) return fail(kInvalidHost);
  // Mapping can turn a non-ASCII character into a forbidden ASCII one, such as a fullwidth % into
  // %, so the result is checked again.
  for (char c : ascii) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(c))) return fail(kInvalidHost);
  }
  return ascii;
}

Result<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return fail(kInvalidHost);
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return fail(address.error());
    return serialize_ipv6(*address);
  }
  if (is_opaque) return parse_opaque_host(input);
  if (input.empty()) return fail(kInvalidHost);
  // Decoding comes first, so a%2Eb is split into labels like a.b.
  auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii) return ascii;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace lumivane::url
