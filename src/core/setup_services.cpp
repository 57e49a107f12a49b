#include "core/setup_services.h"

namespace lumivane {

// Until the template store exists there is none; the commands that need it
// answer that their feature is not there yet.
Result<std::shared_ptr<TemplateStore>> load_setup_template_store(const std::filesystem::path&) {
  return std::shared_ptr<TemplateStore>();
}

// Until the HTTP client exists there is none (see above).
Result<std::shared_ptr<HttpClient>> build_setup_http_client() { return std::shared_ptr<HttpClient>(); }

}  // namespace lumivane
