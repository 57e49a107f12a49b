/*
 * Reduces a configuration text to three displayable values, each judged separately, so an address
 * that fails its rule does not hide a valid model.
 */
#include "config/codex_summary.h"

#include "rules/base_url.h"
#include "rules/model_id.h"
#include "support/toml/document.h"

namespace lumivane {

CodexBackupSummary summarize_codex_config_text(const FileContents& text) {
  CodexBackupSummary summary;
  if (!text) return summary;
  Result<toml::Document> document = toml::Document::parse(*text);
  if (!document) return summary;

  std::string provider = document->get_string({"model_provider"}).value_or("custom");
  // A provider named without a table of its own leaves the address empty and the login flag false;
  // the model is still read, because it sits at the top level.
  toml::Item table = document->find({"model_providers", provider});
  if (std::optional<std::string> base_url = table.get("base_url").as_string()) {
    if (Result<std::string> normalized = normalize_api_base_url(*base_url)) summary.base_url = std::move(*normalized);
  }
  if (std::optional<std::string> model = document->get_string({"model"})) {
    if (Result<std::string> valid = validate_model_id(*model)) summary.model = std::move(*valid);
  }
  summary.keep_official_login = table.get("requires_openai_auth").as_bool().value_or(false);
  return summary;
}

}  // namespace lumivane
