// Checks that a call failed before looking at its error: error() of a result
// that holds a value is undefined, so a call that wrongly succeeds must be
// reported, never read.
//
//   ASSERT_FAILED_WITH(write(path, "x"), "配置路径无效。") << path;
//   ASSERT_FAILED_WITH(read_json(text), Field(&JsonError::kind, JsonErrorKind::syntax));
//
// The second argument is the expected error or a matcher of it. ASSERT_ ends
// the test on a success or a different error; EXPECT_ is for helpers that
// return a value, where ASSERT_ cannot stand.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <expected>
#include <sstream>

namespace lumivane::testing {

template <class T, class E, class M>
::testing::AssertionResult failed_with(const char* call_text, const char* expected_text,
                                       const std::expected<T, E>& result, const M& expected) {
  const ::testing::Matcher<const E&> matcher = ::testing::MatcherCast<const E&>(expected);
  if (result.has_value()) {
    return ::testing::AssertionFailure() << call_text << " succeeded; expected it to fail with " << expected_text;
  }
  ::testing::StringMatchResultListener why;
  if (matcher.MatchAndExplain(result.error(), &why)) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << call_text << " failed with " << ::testing::PrintToString(result.error()) << "\nexpected an error that ";
  std::ostringstream description;
  matcher.DescribeTo(&description);
  failure << description.str();
  if (!why.str().empty()) failure << ", " << why.str();
  return failure;
}

}  // namespace lumivane::testing

#define ASSERT_FAILED_WITH(call, expected) ASSERT_PRED_FORMAT2(::lumivane::testing::failed_with, call, expected)
#define EXPECT_FAILED_WITH(call, expected) EXPECT_PRED_FORMAT2(::lumivane::testing::failed_with, call, expected)
