// How quota answers are turned into the panel's rows and amounts.
#include "network/quota.h"

#include <gtest/gtest.h>

namespace lumivane {
namespace {

// A usable unit divides the amount by quota_per_unit, and CNY then multiplies by
// usd_exchange_rate: 1234567 / 500000 = 2.469134 gives $2.47. With an unusable unit the amount
// itself is shown as a whole number, so 1234.5 gives 1234 and 1235.5 gives 1236.
TEST(QuotaAmount, FormatTable) {
  const Json usd = {{"display_type", "USD"}, {"quota_per_unit", 500000}};
  // Dividing by 1 leaves the amount as it is, so these rows test the rounding alone.
  const Json per_one = {{"display_type", "USD"}, {"quota_per_unit", 1}};
  // 1000000 / 500000 = 2 dollars, times 7.3 is 14.60. The rate must be a number: a missing one or
  // the string "7.3" gives the raw units instead.
  const Json cny = {{"display_type", "CNY"}, {"quota_per_unit", 500000}, {"usd_exchange_rate", 7.3}};
  struct Case {
    double amount;
    Json unit;
    const char* expected;
  } cases[] = {
      {1234567, usd, "$2.47"},
      {1000000, cny, "\u00A514.60"},
      {1000000, {{"display_type", "CNY"}, {"quota_per_unit", 500000}}, "1000000 额度单位"},
      {1000000, {{"display_type", "CNY"}, {"quota_per_unit", 500000}, {"usd_exchange_rate", "7.3"}}, "1000000 额度单位"},
      {2, {{"display_type", "CNY"}, {"quota_per_unit", 1}, {"usd_exchange_rate", -1}}, "\u00A5-2.00"},
      // Ties go to the even digit on the exact binary value.
      {0.125, per_one, "$0.12"},
      {0.375, per_one, "$0.38"},
      {2.675, per_one, "$2.67"},  // 2.67499999999999982236431605997495353221893310546875
      {1.005, per_one, "$1.00"},
      {-1.5, per_one, "$-1.50"},
      {1e20, per_one, "$100000000000000000000.00"},
      {1234.5, nullptr, "1234 额度单位"},
      {1235.5, nullptr, "1236 额度单位"},
      {-0.4, nullptr, "-0 额度单位"},
      {1234.5, {{"display_type", "USD"}, {"quota_per_unit", 0}}, "1234 额度单位"},
      {1234.5, {{"display_type", "USD"}, {"quota_per_unit", -5}}, "1234 额度单位"},
      {1234.5, {{"display_type", "usd"}, {"quota_per_unit", 1}}, "1234 额度单位"},
      {1234.5, {{"display_type", "USDT"}, {"quota_per_unit", 1}}, "1234 额度单位"},
      {1234.5, {{"display_type", "EUR"}, {"quota_per_unit", 1}}, "1234 额度单位"},
      {1234.5, {{"quota_per_unit", 1}}, "1234 额度单位"},
      {1234.5, "USD", "1234 额度单位"},
      {1234.5, Json::array({"USD"}), "1234 额度单位"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_quota_amount(c.amount, c.unit), c.expected) << c.amount << c.unit;
}

TEST(OfficialQuota, WindowsBecomeRows) {
  // Returns the first row's label, or the error text, so a refused window shows as a mismatch
  // instead of a bad access.
  auto labelled = [](Json seconds) {
    Json window = {{"used_percent", 0}};
    // A discarded value stands for "leave the key out", which a null could not do because null is
    // a case of its own.
    if (!seconds.is_discarded()) window["limit_window_seconds"] = seconds;
    auto summary = official_quota_summary(Json{{"rate_limit", {{"primary_window", window}}}});
    return summary ? (*summary)["rows"][0]["label"].get<std::string>() : summary.error();
  };
  EXPECT_EQ(labelled(18000), "5 小时额度");
  // Seven days get a name of their own, while one day, 86400 seconds, stays "24 小时".
  EXPECT_EQ(labelled(604800), "每周额度");
  EXPECT_EQ(labelled(3600), "1 小时额度");
  EXPECT_EQ(labelled(5400), "1.5 小时额度");
  EXPECT_EQ(labelled(86400), "24 小时额度");
  // 1000 / 3600 has no short form, so the label carries every digit of the double.
  EXPECT_EQ(labelled(1000), "0.2777777777777778 小时额度");
  // 3.6e17 / 3600 = 1e14, written out in full and not with an exponent.
  EXPECT_EQ(labelled(360000000000000000), "100000000000000 小时额度");
  // Only a positive integer counts as a length. 18000.0 is refused for being a floating-point
  // number, although 18000 is accepted.
  for (Json odd : {Json(18000.0), Json(0), Json(-3600), Json("18000"), Json(nullptr), Json(Json::value_t::discarded)}) {
    EXPECT_EQ(labelled(odd), "用量额度") << odd;
  }

  // An error becomes a JSON string, so one comparison serves both outcomes.
  auto rows = [](Json rate_limit) {
    auto summary = official_quota_summary(Json{{"rate_limit", rate_limit}});
    return summary ? (*summary)["rows"] : Json(summary.error());
  };
  // 100 - 120 would be -20; the remainder is held at 0. Without a window length the label is the
  // general one.
  EXPECT_EQ(rows({{"primary_window", {{"used_percent", 120}}}})[0],
            (Json{{"label", "用量额度"}, {"value", "剩余 0%"}, {"remaining", 0.0}, {"resetAt", nullptr}}));
  // The upper end is held too: 100 + 5 stays at 100.
  EXPECT_EQ(rows({{"primary_window", {{"used_percent", -5}}}})[0]["value"], "剩余 100%");
  // 100 - 42.5 = 57.5, shown as 58.
  EXPECT_EQ(rows({{"primary_window", {{"used_percent", 42.5}}}})[0]["value"], "剩余 58%");
  // A secondary window needs no primary one before it and then forms the only row.
  EXPECT_EQ(rows({{"secondary_window", {{"used_percent", 1}, {"limit_window_seconds", 604800}}}}),
            (Json{{{"label", "每周额度"}, {"value", "剩余 99%"}, {"remaining", 99.0}, {"resetAt", nullptr}}}));
  // Neither a null percentage nor a window that is no object makes a row, and no rows at all is an
  // error.
  EXPECT_EQ(rows({{"primary_window", {{"used_percent", nullptr}}}, {"secondary_window", "x"}}), Json("官方暂未返回额度信息。"));
  EXPECT_EQ(official_quota_summary(Json::array()), fail("官方暂未返回额度信息。"));
  auto no_plan = official_quota_summary(Json{{"rate_limit", {{"primary_window", {{"used_percent", 1}}}}}});
  ASSERT_TRUE(no_plan);
  EXPECT_TRUE((*no_plan)["planType"].is_null());
}

}  // namespace
}  // namespace lumivane
