#include <gtest/gtest.h>

#include <string>

#include "support/base64.h"
#include "support/sha256.h"
#include "support/uuid.h"

namespace lumivane {
namespace {

TEST(Sha256, KnownDigestsAndIncrementalUpdates) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::string big(1'000'000, 'a');
  EXPECT_EQ(sha256_hex(big), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  Sha256 pieces;
  pieces.update("a").update("").update("bc");
  EXPECT_EQ(to_lower_hex(pieces.finish()), sha256_hex("abc"));
}

TEST(Base64, RoundTripsTheStandardVectors) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
  };
  for (const auto& [plain, encoded] : cases) {
    EXPECT_EQ(base64_encode(plain), encoded);
    auto decoded = base64_decode(encoded);
    ASSERT_TRUE(decoded.has_value()) << encoded;
    EXPECT_EQ(*decoded, plain);
  }
}

TEST(Base64, DecodingIsStrict) {
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zm9v\n", "Zm 9", "Zm9-", "Zm9_", "=Zm9", "Zh==", "Zm9=Zm9v"}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(Uuid, NewIdsAreDistinctCanonicalVersion4) {
  std::string a = new_uuid_v4();
  std::string b = new_uuid_v4();
  EXPECT_NE(a, b);
  EXPECT_TRUE(is_lowercase_uuid_v4(a)) << a;
  EXPECT_TRUE(is_canonical_uuid(b)) << b;
}

TEST(Uuid, CanonicalFormCheck) {
  struct Case {
    const char* text;
    bool canonical;
    bool v4;
  };
  const Case cases[] = {
      {"3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6a", true, true},
      {"3f2b8c1e-9a4d-1e7b-8c2a-1f0e9d8c7b6a", true, false},  // version 1
      {"3f2b8c1e-9a4d-4e7b-cc2a-1f0e9d8c7b6a", true, false},  // other variant
      {"3F2B8C1E-9A4D-4E7B-8C2A-1F0E9D8C7B6A", false, false},
      {"{3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6a}", false, false},
      {"3f2b8c1e9a4d4e7b8c2a1f0e9d8c7b6a", false, false},
      {"urn:uuid:3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6a", false, false},
      {"3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6", false, false},
      {"3f2b8c1e-9a4d-4e7b-8c2a_1f0e9d8c7b6a", false, false},
      {"3f2b8c1e-9a4d-4e7b-8c2a-1f0e9d8c7b6g", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_canonical_uuid(c.text), c.canonical) << c.text;
    EXPECT_EQ(is_lowercase_uuid_v4(c.text), c.v4) << c.text;
  }
}

}  // namespace
}  // namespace lumivane
