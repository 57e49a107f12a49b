#include "rules/model_id.h"

#include <gtest/gtest.h>

#include <string>

namespace lumivane {
namespace {

TEST(ValidateModelId, Table) {
  const std::string ok[] = {"a", "Z", "7", std::string(200, 'm'), "openai/gpt-4.1:free", "claude-sonnet-4-5",
                            "A_b.c:d/e-f"};
  for (const std::string& id : ok) EXPECT_EQ(validate_model_id(id).value(), id);
  const std::string refused[] = {"",         std::string(201, 'm'), " gpt", "-gpt",   ".gpt", "gpt 4",
                                 "gpt-4 ",   "gpt\n",               "模型",  "gpt-é",  "_gpt", "/gpt",
                                 "gpt@4",    std::string("gp\0t", 4)};
  for (const std::string& id : refused) {
    auto result = validate_model_id(id);
    ASSERT_FALSE(result.has_value()) << id;
    EXPECT_EQ(result.error(), "请选择有效的模型。");
  }
}

}  // namespace
}  // namespace lumivane
