// What set-up builds from other units: the template store and the shared
// HTTP client, both kept in the runtime state under the operation lock.
#pragma once

#include <filesystem>
#include <memory>

#include "core/app_state.h"
#include "support/result.h"

namespace lumivane {

// The template store loaded from the cache folder; a damaged built-in store
// is the failure.
Result<std::shared_ptr<TemplateStore>> load_setup_template_store(const std::filesystem::path& cache_dir);

// The shared client, https only; "无法初始化安全网络请求。" when it cannot be
// built.
Result<std::shared_ptr<HttpClient>> build_setup_http_client();

}  // namespace lumivane
