#include "network/json_body.h"

#include <string>
#include <string_view>
#include <utility>

#include "support/json_reader.h"

namespace lumivane {

Result<Json> read_json_body(HttpResponse response, std::size_t cap) {
  if (auto declared = response.declared_length(); declared && *declared > cap) {
    return fail(kBodyTooLarge);
  }
  std::string buffer;
  const BodyEnd end = response.read_body([&](std::string_view chunk) {
    if (chunk.size() > cap - buffer.size()) return false;
    buffer.append(chunk);
    return true;
  });
  if (end == BodyEnd::kStopped) return fail(kBodyTooLarge);
  if (end == BodyEnd::kBroken) return fail(kBodyInterrupted);
  // Relay answers are read as any JSON text: duplicate keys keep the last
  // value; nesting is capped so a hostile answer cannot exhaust the stack.
  JsonReadOptions options;
  options.refuse_bom = true;
  options.refuse_duplicate_keys = false;
  options.max_depth = 128;
  auto value = read_json(buffer, options);
  if (!value) return fail(kBodyInvalid);
  return std::move(*value);
}

}  // namespace lumivane
