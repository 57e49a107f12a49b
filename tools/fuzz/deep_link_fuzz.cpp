// The configuration-link check on arbitrary bytes: no crash, and what it
// accepts is what the value rules accept (each value a fixed point of its
// rule, a known target, a text within the length limit); a refusal carries
// one of the four messages.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/deep_link_check.h"
#include "rules/api_key_rule.h"
#include "rules/base_url.h"
#include "rules/model_id.h"
#include "store/file_store.h"

namespace {

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "property failed: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto slot = lumivane::check_deep_link(text);
  if (!slot) return 0;
  if (!slot->connection) {
    const std::string& message = slot->connection.error();
    require(message == lumivane::kInvalidDeepLinkMessage || message == "请选择有效的模型。" ||
                message == lumivane::kInvalidApiBaseUrl || message == lumivane::kInvalidApiKeyMessage,
            "a known refusal message");
    return 0;
  }
  require(text.size() <= lumivane::kMaxDeepLinkBytes, "accepted within the length limit");
  const auto& connection = *slot->connection;
  require(lumivane::validate_model_id(connection.model).value_or("") == connection.model, "model is a fixed point");
  require(lumivane::validate_api_key(connection.api_key).value_or("") == connection.api_key, "key is a fixed point");
  if (slot->target == "codex") {
    require(lumivane::normalize_api_base_url(connection.base_url).value_or("") == connection.base_url,
            "address is a fixed point");
  } else {
    require(slot->target == "claude" || slot->target == "claude-desktop", "a known target");
    require(lumivane::normalize_claude_base_url(connection.base_url).has_value(), "address passes again");
  }
  return 0;
}
