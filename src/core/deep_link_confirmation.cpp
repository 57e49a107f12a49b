#include "core/deep_link_confirmation.h"

#include <string>

#include "support/url/url.h"

namespace lumivane {
namespace {

// The address was normalised by the intake, so it parses; its scheme, host
// and port tell the user where the requests go and whether in clear.
struct RelayOrigin {
  std::string text;
  bool plain_http = false;
};

RelayOrigin relay_origin(const std::string& base_url) {
  auto parsed = url::parse_url(base_url);
  if (!parsed) return {base_url, false};
  return {parsed->scheme + "://" + parsed->host_port(), parsed->scheme == "http"};
}

}  // namespace

ConfirmDialog deep_link_confirmation(std::string_view tool_label, const IncomingConnection& connection) {
  std::string tool(tool_label);
  const RelayOrigin origin = relay_origin(connection.base_url);
  std::string message = "网页请求将 " + tool + " 改为使用 " + origin.text + " 的中转服务，模型 " +
                        connection.model + "。\n";
  if (origin.plain_http) message += std::string(kPlainHttpWarning) + "\n";
  message += "应用后，" + tool + " 的请求都会发往该服务。只在你刚从信任的网站打开此链接时应用。";
  return ConfirmDialog{"应用配置链接", std::move(message), "应用", "取消"};
}

}  // namespace lumivane
