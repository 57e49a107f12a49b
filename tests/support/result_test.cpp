/*
 * Checks that a Result holds either a value or its failure message, using a halving function that
 * refuses odd numbers.
 */
#include "support/result.h"

#include <gtest/gtest.h>

#include "common/failed_with.h"

namespace lumivane {
namespace {

Result<int> half(int v) {
  if (v % 2 != 0) return fail("odd");
  return v / 2;
}

TEST(Result, CarriesValueOrMessage) {
  EXPECT_EQ(half(4).value(), 2);
  ASSERT_FALSE(half(3).has_value());
  ASSERT_FAILED_WITH(half(3), "odd");
}

}  // namespace
}  // namespace lumivane
