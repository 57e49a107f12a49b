/*
 * Signs data with throwaway keys and checks that verification accepts what was signed and refuses
 * anything altered. Each test makes its own signers, passes the public key through the parser in
 * its setting form, and hands the parsed key to the verifier together with data and signature. A
 * success yields the trusted comment; the refusals are checked only as errors, not by their text.
 */
#include "shell/minisign.h"

#include <gtest/gtest.h>

#include "minisign_signer.h"

namespace lumivane::shell {
namespace {

// A view only: the string behind it must live until the call that uses it is over.
std::span<const unsigned char> bytes_of(std::string_view s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(Minisign, AcceptsGoodSignaturesOfBothAlgorithmsWithTheirTrustedComment) {
  testing::Signer signer;
  auto key = parse_minisign_public_key(signer.public_key_setting());
  ASSERT_TRUE(key) << key.error();
  std::string package(300000, '\x7f');
  for (bool prehashed : {true, false}) {
    auto verified = verify_minisign(*key, bytes_of(package), signer.sign(package, prehashed));
    ASSERT_TRUE(verified) << verified.error();
    EXPECT_EQ(*verified, "timestamp:1\tfile:pkg");
  }
  // Empty data is still a message that can be signed, so it must not count as a missing package.
  EXPECT_TRUE(verify_minisign(*key, bytes_of(""), signer.sign("")));
}

TEST(Minisign, RefusesTamperedDataCommentsAndOtherKeys) {
  testing::Signer signer;
  // Both take the default id but draw their own random keys, so the id alone can't settle the
  // match.
  testing::Signer same_id_other_key;  // same key id, different key
  testing::Signer other_id("\x09\x09\x09\x09\x09\x09\x09\x09");
  auto key = *parse_minisign_public_key(signer.public_key_setting());
  std::string package = "the new program";
  std::string tampered = "the new prograM";

  struct Case {
    const char* what;
    std::string data;
    std::string signature;
  } cases[] = {
      {"tampered data, prehashed", tampered, signer.sign(package, true)},
      {"tampered data, legacy", tampered, signer.sign(package, false)},
      {"trusted comment changed after signing", package,
       signer.sign(package, true, "timestamp:2\tfile:pkg", "timestamp:1\tfile:pkg")},
      {"another key with the same id", package, same_id_other_key.sign(package)},
      {"another key id", package, other_id.sign(package)},
      {"not base64", package, "%%%"},
      {"not a signature file", package, base64_encode("hello\nworld\n")},
  };
  // Each row breaks one thing, and the label in the message tells which one was let through.
  for (const Case& c : cases) {
    EXPECT_FALSE(verify_minisign(key, bytes_of(c.data), c.signature).has_value()) << c.what;
  }
}

TEST(Minisign, ParsesOnlyMinisignPublicKeys) {
  testing::Signer signer;
  // White space around the setting is tolerated, as a pasted value may have it.
  EXPECT_TRUE(parse_minisign_public_key("  " + signer.public_key_setting() + "\n"));
  // The fourth value decodes to 15 bytes instead of 42. The last has the full 42 bytes but starts
  // with "EE", not "Ed", and its first line is no untrusted comment.
  for (std::string bad : {std::string(""), std::string("not base64!"), base64_encode("untrusted comment: x\n"),
                          base64_encode("untrusted comment: x\n" + base64_encode("Ed12345678short") + "\n"),
                          base64_encode("no comment\n" + base64_encode(std::string(42, 'E')) + "\n")}) {
    EXPECT_FALSE(parse_minisign_public_key(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace lumivane::shell
