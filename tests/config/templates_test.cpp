/*
 * Checks JSON templates and the resolution documents that carry them: what is valid, what fits a
 * request, how lists of documents are kept, and how the cache file is read and written. The
 * refusal tests start from one valid value and break a single thing per case, so a failure points
 * to one rule. A document joins a release number, the request it answers and a template or null.
 * Loading fills two lists with such documents, push_resolution adds to them, and
 * write_template_cache stores them again.
 */
#include "config/templates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/failed_with.h"
#include "support/json_reader.h"

namespace lumivane {
namespace {

// The result is dereferenced without a check, so this is only for text that is known to parse.
Json parse(std::string_view text) { return *read_json(text); }

// A valid non-default template to mutate.
Json base_template() {
  return parse(R"({"id":"t-1","version":"2.0.0","targets":[{"kind":"cli","runtimeRange":">=0.100.0"}],
    "set":{"model_provider":"custom","model":"$model","model_providers":{"custom":{"base_url":"$base_url",
    "experimental_bearer_token":"$api_key","http_headers":{"x-openai-actor-authorization":"$base_url"}}}},
    "remove":[],"default":false})");
}

// The targets go into the text as they are, so callers pass a complete JSON array.
Json request(std::string_view targets, std::string_view client = "0.2.4") {
  return parse(std::string(R"({"clientVersion":")") + std::string(client) + R"(","targets":)" + std::string(targets) +
               "}");
}

// Indexing by pointer creates missing members on the way, so this can add a setting as well as
// replace one.
void set_leaf(Json& t, const std::string& pointer, Json value) { t[Json::json_pointer(pointer)] = std::move(value); }

TEST(TemplateValidation, BuiltinTemplatesAreValid) {
  Json store = parse(builtin_template_store_text());
  ASSERT_EQ(store["templates"].size(), 2u);
  for (const Json& t : store["templates"]) EXPECT_TRUE(validate_template(t)) << t.dump();
  // The order matters to other tests too: the first template is the default that fits everything,
  // the second needs the native catalog.
  EXPECT_FALSE(uses_native_catalog(store["templates"][0]));
  EXPECT_TRUE(uses_native_catalog(store["templates"][1]));
}

TEST(TemplateValidation, RefusesEveryRuleBreak) {
  using Mutation = std::function<void(Json&)>;
  // Limits are tested one step outside: 999 and 600001 fail here, while 1000 and 600000 pass in
  // the next test. 10.0 and 1e3 are whole numbers in value but are still refused. The long range
  // is 7 characters plus 94 spaces, 101 bytes in all.
  const std::pair<const char*, Mutation> refused[] = {
      {"default with a target", [](Json& t) { t["default"] = true; }},
      {"no targets, not default", [](Json& t) { t["targets"] = Json::array(); }},
      {"extra top-level key", [](Json& t) { t["extra"] = 1; }},
      {"id with capitals", [](Json& t) { t["id"] = "T-1"; }},
      {"id of 65 bytes", [](Json& t) { t["id"] = std::string(65, 'a'); }},
      {"version not canonical", [](Json& t) { t["version"] = "2.0"; }},
      {"effort in capitals", [](Json& t) { t["set"]["model_reasoning_effort"] = "HIGH"; }},
      {"idle timeout 999", [](Json& t) { set_leaf(t, "/set/model_providers/custom/stream_idle_timeout_ms", 999); }},
      {"idle timeout 600001",
       [](Json& t) { set_leaf(t, "/set/model_providers/custom/stream_idle_timeout_ms", 600001); }},
      {"retries 10.0", [](Json& t) { set_leaf(t, "/set/model_providers/custom/request_max_retries", 10.0); }},
      {"retries -1", [](Json& t) { set_leaf(t, "/set/model_providers/custom/request_max_retries", -1); }},
      {"retries 1e3", [](Json& t) { set_leaf(t, "/set/model_providers/custom/stream_max_retries", parse("1e3")); }},
      {"key outside the list", [](Json& t) { t["set"]["approval_policy"] = "never"; }},
      {"key-like name", [](Json& t) { set_leaf(t, "/set/model_providers/custom/name", "sk-abcdefghijkl"); }},
      {"key-like text in a range",
       [](Json& t) { t["targets"][0]["runtimeRange"] = ">=1.0.0 || sk-abcdefghijklmnop"; }},
      {"dotted key", [](Json& t) { t["set"]["a.b"] = true; }},
      {"five keys deep", [](Json& t) { set_leaf(t, "/set/model_providers/custom/http_headers/x/y", Json::object()); }},
      {"__proto__ key", [](Json& t) { t["set"]["__proto__"] = Json::object(); }},
      {"missing placeholder", [](Json& t) { t["set"].erase("model"); }},
      {"wrong placeholder", [](Json& t) { t["set"]["model"] = "gpt-5"; }},
      {"missing model_provider", [](Json& t) { t["set"].erase("model_provider"); }},
      {"remove not empty", [](Json& t) { t["remove"] = Json::array({"model"}); }},
      {"catalog without discovery",
       [](Json& t) { set_leaf(t, "/set/model_providers/custom/model_catalog_url", "$model_catalog_url"); }},
      {"appRange on cli", [](Json& t) { t["targets"][0]["appRange"] = parse(R"({"min":"1.0.0","maxExclusive":"2.0.0"})"); }},
      {"appRange equal bounds",
       [](Json& t) {
         // The kind has to change first, because an appRange on a cli target is refused for that
         // reason alone.
         t["targets"][0]["kind"] = "desktop";
         t["targets"][0]["appRange"] = parse(R"({"min":"1.2.3","maxExclusive":"1.2.3.0"})");
       }},
      {"bad range", [](Json& t) { t["targets"][0]["runtimeRange"] = ">=banana"; }},
      {"range over 100 bytes", [](Json& t) { t["targets"][0]["runtimeRange"] = ">=1.0.0" + std::string(94, ' '); }},
      {"eleven targets",
       [](Json& t) {
         // Ten copies join the one target already there, which makes eleven.
         for (int i = 0; i < 10; ++i) t["targets"].push_back(t["targets"][0]);
       }},
      {"not an object", [](Json& t) { t = Json::array(); }},
  };
  for (const auto& [name, mutate] : refused) {
    // Each case starts from a fresh template, so no change carries over into the next.
    Json t = base_template();
    mutate(t);
    auto result = validate_template(t);
    ASSERT_FALSE(result) << name;
    // All rules answer with the same error, so only the label tells which case failed.
    EXPECT_EQ(result.error(), kTemplateRefused) << name;
  }
}

TEST(TemplateValidation, AcceptsTheEdgesOfTheRules) {
  const std::function<void(Json&)> accepted[] = {
      [](Json& t) { set_leaf(t, "/set/model_providers/custom/stream_idle_timeout_ms", 1000); },
      [](Json& t) { set_leaf(t, "/set/model_providers/custom/stream_idle_timeout_ms", 600000); },
      [](Json& t) { t["set"]["features"] = Json::object(); },  // empty table: no leaf
      [](Json& t) { set_leaf(t, "/set/model_providers/custom/name", std::string(80 * 3 / 3, 'n')); },
      // 80 characters of three bytes each.
      [](Json& t) {
        // The name takes 240 bytes and still passes, just like the 80 plain letters above, so its
        // length has to be counted in characters, not bytes.
        std::string name;
        for (int i = 0; i < 80; ++i) name += "\xe4\xb8\xad";
        set_leaf(t, "/set/model_providers/custom/name", name);
      },
      [](Json& t) {
        t["targets"][0]["kind"] = "desktop";
        t["targets"][0]["appRange"] = parse(R"({"min":"1.2.3","maxExclusive":"1.2.3.1"})");
      },
  };
  for (const auto& mutate : accepted) {
    Json t = base_template();
    mutate(t);
    EXPECT_TRUE(validate_template(t)) << t.dump();
  }
}

TEST(TemplateCompatibility, RangesKindsAppRangesAndNativeCatalogFloor) {
  Json store = parse(builtin_template_store_text());
  const Json& fallback = store["templates"][0];
  const Json& native = store["templates"][1];
  // This and the next line frame the lower bound: 0.156.0 fits and 0.155.9 does not.
  EXPECT_TRUE(is_template_compatible(native, request(R"([{"kind":"desktop","runtimeVersion":"0.156.0"}])")));
  EXPECT_FALSE(is_template_compatible(native, request(R"([{"kind":"cli","runtimeVersion":"0.155.9"}])")));
  // A pre-release within the bounds is admitted.
  EXPECT_TRUE(is_template_compatible(native, request(R"([{"kind":"cli","runtimeVersion":"0.157.0-alpha.2"}])")));
  // Every request target must be admitted.
  EXPECT_FALSE(is_template_compatible(
      native, request(R"([{"kind":"cli","runtimeVersion":"0.160.0"},{"kind":"desktop","runtimeVersion":null}])")));
  // An empty target list fits nothing, although no target in it fails. A plain loop over the
  // targets would wrongly accept it.
  EXPECT_FALSE(is_template_compatible(native, request(R"([])")));
  // The client floor for native-catalog templates.
  EXPECT_FALSE(is_template_compatible(native, request(R"([{"kind":"cli","runtimeVersion":"0.160.0"}])", "0.1.2")));
  // Client 0.1.2 is too old, but 0.1.3-rc.1 is enough, even though semantic versioning sorts a
  // pre-release before 0.1.3 itself.
  EXPECT_TRUE(is_template_compatible(native, request(R"([{"kind":"cli","runtimeVersion":"0.160.0"}])", "0.1.3-rc.1")));
  // A default template fits anything, also a target without a version.
  EXPECT_TRUE(is_template_compatible(fallback, request(R"([{"kind":"desktop","runtimeVersion":null}])")));

  Json ranged = base_template();
  ranged["targets"][0] = parse(R"({"kind":"desktop","runtimeRange":"*","appRange":{"min":"1.2.3","maxExclusive":"1.3"}})");
  ranged["targets"][0]["appRange"]["maxExclusive"] = "1.3.0";
  EXPECT_TRUE(is_template_compatible(ranged, request(R"([{"kind":"desktop","runtimeVersion":"1.0.0","appVersion":"1.2.3.0"}])")));
  EXPECT_FALSE(is_template_compatible(ranged, request(R"([{"kind":"desktop","runtimeVersion":"1.0.0","appVersion":"1.3.0"}])")));
  EXPECT_FALSE(is_template_compatible(ranged, request(R"([{"kind":"desktop","runtimeVersion":"1.0.0"}])")));
}

TEST(ResolutionDocument, ShapeReleaseRequestAndTemplate) {
  // The base template takes cli versions from 0.100.0, so this request fits it. The last refusal
  // below depends on that: it raises the bound to 0.121.0, just above 0.120.0.
  Json req = request(R"([{"kind":"cli","runtimeVersion":"0.120.0"}])");
  Json doc = Json::object();
  doc["schemaVersion"] = 1;
  doc["release"] = 8;
  doc["request"] = req;
  doc["template"] = base_template();
  EXPECT_TRUE(validate_resolution_document(doc, req));
  // Key order of the request does not matter.
  Json reordered = parse(R"({"targets":[{"runtimeVersion":"0.120.0","kind":"cli"}],"clientVersion":"0.2.4"})");
  EXPECT_TRUE(validate_resolution_document(doc, reordered));
  Json null_template = doc;
  // A null template is valid, but leaving the member out is refused below.
  null_template["template"] = nullptr;
  EXPECT_TRUE(validate_resolution_document(null_template, req));

  // 9007199254740992 is 2^53, one more than the largest integer that a double-based JSON reader
  // keeps exact. A schemaVersion of 1.0 is refused because the type counts, not just the value.
  const std::function<void(Json&)> refused[] = {
      [](Json& d) { d["extra"] = true; },
      [](Json& d) { d["schemaVersion"] = 2; },
      [](Json& d) { d["schemaVersion"] = 1.0; },
      [](Json& d) { d["release"] = 0; },
      [](Json& d) { d["release"] = 9007199254740992ULL; },
      [](Json& d) { d.erase("template"); },
      [](Json& d) { d["request"]["clientVersion"] = "0.2.5"; },
      [](Json& d) { d["template"]["targets"][0]["runtimeRange"] = ">=0.121.0"; },  // valid but does not fit
  };
  for (const auto& mutate : refused) {
    Json d = doc;
    mutate(d);
    EXPECT_FALSE(validate_resolution_document(d, req)) << d.dump();
  }
}

TEST(StructuralEquality, IntegersAreNotFloats) {
  // Key order in objects is ignored but order in arrays counts, and a member that is null is not
  // the same as a missing one.
  EXPECT_TRUE(json_structurally_equal(parse(R"({"a":1,"b":[1,2]})"), parse(R"({"b":[1,2],"a":1})")));
  EXPECT_FALSE(json_structurally_equal(parse(R"({"a":1})"), parse(R"({"a":1.0})")));
  EXPECT_FALSE(json_structurally_equal(parse(R"([1,2])"), parse(R"([2,1])")));
  EXPECT_FALSE(json_structurally_equal(parse(R"({"a":1})"), parse(R"({"a":1,"b":null})")));
}

// Builds a document whose request asks for runtime n.0.0, so two different n never share a
// request. Release 7 matches the built-in store, which keeps these documents from being dropped as
// outdated on loading.
Json doc_for(int n) {
  Json d = Json::object();
  d["schemaVersion"] = 1;
  d["release"] = 7;
  d["request"] = request(R"([{"kind":"cli","runtimeVersion":")" + std::to_string(n) + R"(.0.0"}])");
  d["template"] = nullptr;
  return d;
}

TEST(PushResolution, ReplacesTheSameRequestAndKeepsTheNewestTwenty) {
  std::vector<Json> list;
  for (int i = 0; i < 20; ++i) push_resolution(list, doc_for(i));
  Json again = doc_for(3);
  // The request equals that of entry 3 and only the release differs. The old entry must give way
  // and the new one goes to the end, so the list stays at 20 and the match is at index 19.
  again["release"] = 9;
  push_resolution(list, again);
  ASSERT_EQ(list.size(), 20u);
  EXPECT_EQ(list.back()["release"], 9);
  EXPECT_EQ(*find_resolution_for_request(list, doc_for(3)["request"]), 19u);
  // A request not seen before would make 21 entries, so the oldest one, for 0.0.0, falls out.
  push_resolution(list, doc_for(20));
  ASSERT_EQ(list.size(), 20u);
  EXPECT_FALSE(find_resolution_for_request(list, doc_for(0)["request"]));
  EXPECT_TRUE(find_resolution_for_request(list, doc_for(20)["request"]));
}

TEST(TemplateDigest, DependsOnKeyOrder) {
  Json t = base_template();
  Json identity = template_identity(t);
  EXPECT_EQ(identity.dump(), R"({"id":"t-1","version":"2.0.0","digest":")" + compute_template_digest(t) + "\"}");
  EXPECT_EQ(identity["digest"].get<std::string>().size(), 64u);
  Json reordered = Json::object();
  // The members and values are the same, with only id and version swapped. The digest changes, so
  // anything that reorders keys between reading and hashing would give a template a new identity.
  for (const char* key : {"version", "id", "targets", "set", "remove", "default"}) reordered[key] = t[key];
  EXPECT_NE(compute_template_digest(reordered), compute_template_digest(t));
  EXPECT_TRUE(template_identity(nullptr).is_null());
}

// Gives each test an empty folder for the cache file. A test that calls write_cache decides what
// the next load finds there.
class TemplateStoreFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("lumivane-templates-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is on disk when the
  // test goes on to load it.
  void write_cache(const std::string& text) { std::ofstream(dir_ / kTemplateCacheFileName) << text; }
  std::filesystem::path dir_;
};

TEST_F(TemplateStoreFiles, MissingOrBrokenCacheGivesEmptyLists) {
  auto store = load_template_store(dir_);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->cached.empty());
  EXPECT_EQ(store->builtin_release(), 7u);
  // Broken JSON in the cache is treated like a missing file: loading succeeds with empty lists.
  write_cache("{not json");
  store = load_template_store(dir_);
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->selected.empty());
}

TEST_F(TemplateStoreFiles, KeepsOnlyGoodEntriesOfListsWithinTwenty) {
  Json good1 = doc_for(1), good2 = doc_for(2), old = doc_for(3), bad = doc_for(4);
  // The built-in store has release 7, so a cached document of release 6 is outdated and gets
  // dropped.
  old["release"] = 6;
  bad["request"]["targets"][0]["appVersion"] = "1.2.3";  // on a cli target
  Json file = Json::object();
  // Bad entries are dropped one by one, and the good ones keep their order.
  file["cached"] = Json::array({good1, bad, good2, old});
  Json many = Json::array();
  // Each of these 21 documents is valid, but the list is one over the limit. It is discarded as a
  // whole, not cut to 20.
  for (int i = 0; i < 21; ++i) many.push_back(doc_for(i));
  file["selected"] = many;
  write_cache(file.dump());
  auto store = load_template_store(dir_);
  ASSERT_TRUE(store);
  ASSERT_EQ(store->cached.size(), 2u);
  EXPECT_EQ(store->cached[0], good1);
  EXPECT_EQ(store->cached[1], good2);
  EXPECT_TRUE(store->selected.empty());
}

TEST_F(TemplateStoreFiles, WriteThenLoadRoundTrips) {
  auto store = load_template_store(dir_);
  ASSERT_TRUE(store);
  push_resolution(store->cached, doc_for(1));
  push_resolution(store->selected, doc_for(2));
  ASSERT_TRUE(write_template_cache(*store));
  std::ifstream in(dir_ / kTemplateCacheFileName);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The file is compact JSON with "cached" before "selected". The built-in templates are not
  // written to it.
  EXPECT_EQ(text, R"({"cached":[)" + doc_for(1).dump() + R"(],"selected":[)" + doc_for(2).dump() + "]}");
  auto again = load_template_store(dir_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->cached, store->cached);
  EXPECT_EQ(again->selected, store->selected);
}

TEST_F(TemplateStoreFiles, FailedWriteLeavesTheOldFile) {
  auto store = load_template_store(dir_);
  ASSERT_TRUE(store);
  write_cache("old");
  // The new folder does not exist, and writing does not create it, so the write must report
  // failure. The file in the first folder keeps its text.
  store->cache_dir = dir_ / "missing-folder";
  EXPECT_FALSE(write_template_cache(*store));
  std::ifstream in(dir_ / kTemplateCacheFileName);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "old");
}

TEST_F(TemplateStoreFiles, DamagedBuiltinStoreStopsLoading) {
  // Unlike a broken cache, a broken built-in store is an error, as there is nothing to fall back
  // on. Unreadable text or a wrong shape gives one message, while a well-formed list with an
  // invalid template gives the refusal from validation.
  ASSERT_FAILED_WITH(load_template_store(dir_, "{"), kBuiltinTemplatesBroken);
  ASSERT_FAILED_WITH(load_template_store(dir_, R"({"templates":{}})"), kBuiltinTemplatesBroken);
  ASSERT_FAILED_WITH(load_template_store(dir_, R"({"release":7,"templates":[{"id":"x"}]})"), kTemplateRefused);
}

}  // namespace
}  // namespace lumivane
