#include "shell/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "common/temp_dir.h"
#include "support/base64.h"
#include "support/sha256.h"

namespace lumivane::shell {
const AssetTable& fixture_asset_table();
namespace {

const std::filesystem::path kFixture = std::filesystem::path(LUMIVANE_SOURCE_DIR) / "tests/shell/fixture-dist";

TEST(AssetLookup, FollowsThePathHtmlIndexAndFallbackOrder) {
  struct Case {
    const char* request;
    const char* key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},  // one trailing "/" is dropped
      {"/about", "/about.html"},
      {"/docs", "/docs/index.html"},
      {"/docs/", "/docs/index.html"},
      {"/missing", "/index.html"},
      {"/assets/missing.js", "/index.html"},
      {"/ASSETS/APP.JS", "/index.html"},  // keys compare exactly
      {"/assets//app.js", "/index.html"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_asset_key(fixture_asset_table(), c.request), c.key) << c.request;
  }
}

TEST(AssetLookup, WithoutAnIndexPageAMissingPathFindsNothing) {
  AssetEntry entries[] = {{"/a.js", {}}};
  AssetTable table{entries, {}, {}};
  EXPECT_EQ(resolve_asset_key(table, "/a.js"), "/a.js");
  EXPECT_EQ(resolve_asset_key(table, "/"), std::nullopt);
}

TEST(EmbeddedAssets, DecompressToTheBuiltFilesByteForByte) {
  const AssetTable& table = fixture_asset_table();
  ASSERT_EQ(table.entries.size(), 5u);
  for (const AssetEntry& entry : table.entries) {
    auto bytes = table.get(entry.key);
    ASSERT_TRUE(bytes && *bytes) << entry.key;
    EXPECT_EQ(**bytes, testing::read_bytes(kFixture / std::string(entry.key.substr(1)))) << entry.key;
  }
  EXPECT_FALSE(table.get("/nope.js").has_value());
}

TEST(EmbeddedAssets, CarryTheScriptHashAndAnEmptyListPerPage) {
  const AssetTable& table = fixture_asset_table();
  std::string script = testing::read_bytes(kFixture / "assets/app.js");
  Sha256Digest digest = sha256(script);
  std::string expected = "'sha256-" + base64_encode(std::string_view(reinterpret_cast<char*>(digest.data()), 32)) + "'";
  ASSERT_EQ(table.global_script_hashes.size(), 1u);
  EXPECT_EQ(table.global_script_hashes[0], expected);
  EXPECT_EQ(expected.size(), 53u);
  EXPECT_EQ(table.script_hashes_for("/index.html"), std::vector<std::string_view>{expected});
  ASSERT_EQ(table.page_script_hashes.size(), 3u);
  for (const PageScriptHashes& page : table.page_script_hashes) EXPECT_TRUE(page.hashes.empty());
}

std::string compress(std::string_view text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()), '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

std::span<const unsigned char> bytes_of(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(BrotliStreams, RefuseDamagedTruncatedOrTrailingBytes) {
  std::string text(100000, 'x');
  for (size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
  std::string stream = compress(text);
  EXPECT_EQ(brotli_decompress(bytes_of(stream)), text);
  EXPECT_EQ(brotli_decompress(bytes_of(compress(""))), "");

  std::string truncated = stream.substr(0, stream.size() / 2);
  std::string trailing = stream + "junk";
  std::string garbage = "not brotli at all";
  for (const std::string* bad : {&truncated, &trailing, &garbage}) {
    EXPECT_FALSE(brotli_decompress(bytes_of(*bad)).has_value());
  }
}

TEST(MimeTypes, ModuleScriptsAreJavascriptAndUnknownIsBinary) {
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html"},           {"/assets/index-kV1BRwbl.js", "text/javascript"},
      {"/assets/index-CF059L4y.css", "text/css"}, {"/a.svg", "image/svg+xml"},
      {"/a.png", "image/png"},                {"/a.woff2", "font/woff2"},
      {"/a.json", "application/json"},        {"/noext", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime_type_for(c.key), c.type) << c.key;
}

}  // namespace
}  // namespace lumivane::shell
