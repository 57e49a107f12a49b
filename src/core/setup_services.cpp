/*
 * Wraps the loaded template store and the built HTTP client in shared pointers for set-up, handing
 * a failure's error on unchanged.
 */
#include "core/setup_services.h"

#include <utility>

#include "config/templates.h"
#include "network/http_client.h"

namespace lumivane {

Result<std::shared_ptr<TemplateStore>> load_setup_template_store(const std::filesystem::path& cache_dir) {
  auto store = load_template_store(cache_dir);
  if (!store) return fail(store.error());
  // Moved out of the result, which is reached only after the error check.
  return std::make_shared<TemplateStore>(std::move(*store));
}

Result<std::shared_ptr<HttpClient>> build_setup_http_client() {
  auto client = build_http_client(/*https_only=*/true);
  if (!client) return fail(client.error());
  return std::make_shared<HttpClient>(std::move(*client));
}

}  // namespace lumivane
