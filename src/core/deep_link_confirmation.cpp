#include "core/deep_link_confirmation.h"

#include <string>

#include "support/url/url.h"

namespace lumivane {
namespace {

// The address was normalised by the intake, so it parses; the host (and a
// port, when given) is what tells the user where the requests go.
std::string relay_host(const std::string& base_url) {
  auto parsed = url::parse_url(base_url);
  return parsed ? parsed->host_port() : base_url;
}

}  // namespace

ConfirmDialog deep_link_confirmation(std::string_view tool_label, const IncomingConnection& connection) {
  std::string tool(tool_label);
  std::string message = "网页请求将 " + tool + " 改为使用 " + relay_host(connection.base_url) +
                        " 的中转服务，模型 " + connection.model + "。\n应用后，" + tool +
                        " 的请求都会发往该服务。只在你刚从信任的网站打开此链接时应用。";
  return ConfirmDialog{"应用配置链接", std::move(message), "应用", "取消"};
}

}  // namespace lumivane
