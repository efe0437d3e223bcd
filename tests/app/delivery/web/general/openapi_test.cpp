// The built-in OpenAPI document: it parses, keeps its fixed header, documents exactly the
// operations the service answers, and every reference in it resolves.

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/api/api.hpp"

namespace {

namespace json = boost::json;

// Parses the document afresh for each test and offers lookups by JSON pointer that report a
// missing value instead of throwing. Pointers and references they return lead into doc_, which
// stays unchanged after SetUp, so tests may hold on to them.
class OpenApiDocument : public ::testing::Test {
 protected:
  // A failed assertion here is fatal, so GoogleTest skips the test body and no test runs on a
  // half-read document.
  void SetUp() override {
    boost::system::error_code ec;
    doc_ = json::parse(api::ApenapiJson, ec);
    ASSERT_FALSE(ec) << ec.message();
    ASSERT_TRUE(doc_.is_object());
  }

  // The value at a JSON pointer, or null when there is none.
  const json::value* At(std::string_view pointer) const {
    // The error code overload gives null for a pointer that doesn't resolve. Array elements are
    // addressed by index, as in /servers/0/url, and a slash inside a key is written ~1.
    boost::system::error_code ec;
    return doc_.find_pointer(pointer, ec);
  }
  // An absent value and one that isn't a string both become "<missing>", so a failed comparison
  // shows what went wrong.
  std::string Text(std::string_view pointer) const {
    const json::value* v = At(pointer);
    return v != nullptr && v->is_string() ? std::string(v->as_string()) : "<missing>";
  }
  const json::object& Object(std::string_view pointer) const {
    // Static because the function returns a reference, which must outlive the call. A wrong
    // pointer thus looks like an empty object and a loop over it checks nothing; the size
    // comparison in DocumentsTheServedOperationsWithTheirStatuses is what notices absent paths.
    static const json::object kEmpty;
    const json::value* v = At(pointer);
    return v != nullptr && v->is_object() ? v->as_object() : kEmpty;
  }

  json::value doc_;
};

// Boost.JSON iterates an object in insertion order, so the result has the order of the document's
// text. Tests comparing it with a vector therefore check order as well as content.
std::vector<std::string> Keys(const json::object& o) {
  std::vector<std::string> keys;
  for (const auto& kv : o) keys.emplace_back(kv.key());
  return keys;
}

// Walks the whole tree depth first and appends each string found under "$ref". References are
// gathered but not followed, so schemas that refer to each other can't cause endless recursion. A
// "$ref" holding an object, such as a property of that name, is searched like any other value.
void CollectRefs(const json::value& v, std::vector<std::string>& out) {
  if (v.is_object()) {
    for (const auto& kv : v.as_object()) {
      if (kv.key() == "$ref" && kv.value().is_string()) out.emplace_back(kv.value().as_string());
      CollectRefs(kv.value(), out);
    }
  } else if (v.is_array()) {
    for (const auto& e : v.as_array()) CollectRefs(e, out);
  }
}

TEST_F(OpenApiDocument, KeepsItsHeaderServersAndSecuritySchemes) {
  const std::map<std::string, std::string> expected = {
      {"/openapi", "3.0.3"},
      {"/info/title", "norvo API"},
      {"/info/version", "1.0.0"},
      {"/info/contact/name", "API Support"},
      {"/servers/0/url", "/"},
      {"/servers/0/description", "The service that serves this document"},
      {"/info/license/name", "Proprietary"},
      {"/components/securitySchemes/CookieAuth/type", "apiKey"},
      {"/components/securitySchemes/CookieAuth/in", "cookie"},
      {"/components/securitySchemes/CookieAuth/name", "access_token"},
      {"/components/securitySchemes/BearerAuth/type", "http"},
      {"/components/securitySchemes/BearerAuth/scheme", "bearer"},
      {"/components/securitySchemes/BearerAuth/bearerFormat", "JWT"},
  };
  for (const auto& [pointer, text] : expected) EXPECT_EQ(Text(pointer), text) << pointer;
  EXPECT_NE(Text("/info/contact/email").find("@example."), std::string::npos);
  // It describes this service, not another one's repository time tracking.
  EXPECT_NE(Text("/info/description").find("shop"), std::string::npos);
  // A missing description would pass this check by itself; the search for "shop" just before rules
  // that out.
  EXPECT_EQ(Text("/info/description").find("repository"), std::string::npos);
  // Fatal, because the next line dereferences the same lookup.
  ASSERT_TRUE(At("/servers") != nullptr && At("/servers")->is_array());
  EXPECT_EQ(At("/servers")->as_array().size(), 1u);
}

// Compares the document with a hand-kept table in both directions. A new, removed or renamed route
// needs its entry here changed together with the document.
TEST_F(OpenApiDocument, DocumentsTheServedOperationsWithTheirStatuses) {
  struct Served {
    std::string method;
    std::vector<std::string> statuses;
  };
  const std::string pd = "/api/v1/restricted/product-description/";
  const std::string admin = "/api/v1/restricted/admin/";
  const std::string jobs = "/api/v1/restricted/translation-jobs";
  // Status lists shared by several operations below; refusable is action with 409 added in its
  // sorted place.
  const std::vector<std::string> action = {"200", "400", "401", "403", "404", "415", "500", "503"};
  const std::vector<std::string> refusable = {"200", "400", "401", "403", "404",
                                              "409", "415", "500", "503"};
  // Each path has exactly one method. The statuses must stand in the document's own order, so
  // /ready is 200, 503, 431 and a sorted list would fail.
  const std::map<std::string, Served> served = {
      // 431: the server refuses an over-long header block before any route.
      {"/health", {"get", {"200", "431"}}},
      {"/ready", {"get", {"200", "503", "431"}}},
      {"/robots.txt", {"get", {"200", "431"}}},
      {"/api/v1/langs", {"get", {"200", "400"}}},
      {"/api/v1/translations", {"get", {"200", "400"}}},
      {"/api/v1/translations/reload", {"get", {"200", "401", "403", "500", "503"}}},
      {"/api/v1/settings", {"get", {"200", "431"}}},
      {pd + "get-product-description", {"get", {"200", "400", "401", "403", "404", "500", "503"}}},
      {pd + "save-product-description", {"post", {"200", "400", "401", "403", "500", "503"}}},
      {pd + "translate-product-description",
       {"get", {"200", "400", "401", "403", "404", "429", "500", "503"}}},
      {pd + "search", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {pd + "shops", {"get", {"200", "401", "403", "500", "503"}}},
      {pd + "text-provenance", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {pd + "text-marks", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {pd + "needing-attention", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {pd + "mark-reviewed", {"post", {"200", "400", "401", "403", "500", "503"}}},
      {"/api/v1/public/auth/login", {"post", {"200", "400", "401", "403", "429", "500"}}},
      {"/api/v1/public/auth/register", {"post", {"201", "400", "403", "409", "429", "500", "503"}}},
      {"/api/v1/public/auth/complete-registration", {"post", {"201", "400", "403", "429", "500"}}},
      {"/api/v1/public/auth/forgot-password", {"post", {"200", "400", "403", "429", "503"}}},
      {"/api/v1/public/auth/resend-verification", {"post", {"200", "400", "403", "429", "503"}}},
      {"/api/v1/public/auth/reset-password", {"post", {"200", "400", "403", "429", "500"}}},
      {"/api/v1/public/auth/logout", {"post", {"200", "403", "503"}}},
      {"/api/v1/public/auth/refresh", {"post", {"200", "400", "401", "403", "429", "500"}}},
      // A redirect has no 2XX: "default" says what else it answers.
      {"/api/v1/public/auth/google", {"get", {"303", "500", "431", "default"}}},
      {"/api/v1/public/auth/google/callback", {"get", {"303", "400", "429", "500", "default"}}},
      {"/api/v1/public/auth/me", {"get", {"200", "401", "403", "503"}}},
      {"/api/v1/public/auth/sessions", {"get", {"200", "401", "403", "500", "503"}}},
      {"/api/v1/public/auth/sessions/end", {"post", action}},
      {"/api/v1/public/auth/sessions/end-others", {"post", {"200", "401", "403", "500", "503"}}},
      {"/api/v1/public/auth/sessions/end-all", {"post", {"200", "401", "403", "500", "503"}}},
      {admin + "users", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {admin + "user", {"get", {"200", "400", "401", "403", "404", "500", "503"}}},
      {admin + "user/trail", {"get", {"200", "400", "401", "403", "404", "500", "503"}}},
      {admin + "service-trail", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {admin + "user/activate", {"post", action}},
      {admin + "user/deactivate", {"post", refusable}},
      {admin + "user/grant-admin", {"post", action}},
      {admin + "user/revoke-admin", {"post", refusable}},
      {admin + "user/approve", {"post", action}},
      {admin + "user/resend-verification", {"post", refusable}},
      {admin + "user/end-sessions", {"post", action}},
      {admin + "translation-memory/clear",
       {"post", {"200", "400", "401", "403", "415", "500", "503"}}},
      {admin + "translation-terms", {"get", {"200", "400", "401", "403", "500", "503"}}},
      {admin + "translation-terms/save",
       {"post", {"200", "400", "401", "403", "415", "500", "503"}}},
      {jobs + "/estimate", {"post", {"200", "400", "401", "403", "404", "415", "500", "503"}}},
      {jobs + "/start", {"post", {"201", "400", "401", "403", "404", "409", "415", "500", "503"}}},
      {jobs, {"get", {"200", "400", "401", "403", "500", "503"}}},
      {jobs + "/job", {"get", {"200", "400", "401", "403", "404", "500", "503"}}},
      {jobs + "/job/failures", {"get", {"200", "400", "401", "403", "404", "500", "503"}}},
      {jobs + "/job/cancel", {"post", action}},
      {jobs + "/job/retry", {"post", refusable}},
  };
  const json::object& paths = Object("/paths");
  // Equal sizes, together with finding each expected path in the loop below, mean that the
  // document has no path beyond the table.
  EXPECT_EQ(paths.size(), served.size());
  std::set<std::string> declared_tags;
  ASSERT_TRUE(At("/tags") != nullptr && At("/tags")->is_array());
  for (const auto& tag : At("/tags")->as_array()) {
    declared_tags.insert(std::string(tag.at("name").as_string()));
  }
  std::set<std::string> used_tags;
  std::set<std::string> operation_ids;
  for (const auto& [path, want] : served) {
    const auto& statuses = want.statuses;
    const json::value* item = paths.if_contains(path);
    // Fatal, since item is dereferenced right after; the first missing path ends the test.
    ASSERT_NE(item, nullptr) << path;
    // Compares the full key list of the path item, so a second method or a parameters member
    // shared at path level fails too.
    EXPECT_EQ(Keys(item->as_object()), std::vector<std::string>{want.method}) << path;
    const json::object& op = item->at(want.method).as_object();
    EXPECT_EQ(Keys(op.at("responses").as_object()), statuses) << path;
    for (const auto& [status, response] : op.at("responses").as_object()) {
      // A shared reply is a reference into #/components/responses.
      const json::object* r = &response.as_object();
      if (const json::value* ref = r->if_contains("$ref")) {
        const std::string target(ref->as_string());
        ASSERT_TRUE(target.starts_with("#/components/responses/")) << path << " " << status;
        // Dropping the "#" turns the reference into a JSON pointer, here /components/responses/
        // and a name. If nothing is there, Object returns its empty object and the description
        // check below fails instead of crashing.
        r = &Object(target.substr(1));
      }
      EXPECT_TRUE(r->contains("description")) << path << " " << status;
    }
    // Inserting into the set reports false for an operationId seen on an earlier path, so
    // duplicates fail.
    EXPECT_TRUE(operation_ids.insert(std::string(op.at("operationId").as_string())).second);
    for (const auto& tag : op.at("tags").as_array()) {
      EXPECT_TRUE(declared_tags.contains(std::string(tag.as_string()))) << path;
      used_tags.insert(std::string(tag.as_string()));
    }
  }
  // The loop has shown that used tags are declared; equality adds that no declared tag is left
  // without an operation.
  EXPECT_EQ(used_tags, declared_tags);
}

// Every write, and the two GETs that change state or cost money, may be refused as a request from
// another origin (the refusal covers every method but GET, HEAD and OPTIONS).
TEST_F(OpenApiDocument, WritesAndCostlyCallsListTheCrossOriginRefusal) {
  const std::set<std::string> costly_gets = {
      "/api/v1/translations/reload",
      "/api/v1/restricted/product-description/translate-product-description"};
  for (const auto& [path, item] : Object("/paths")) {
    for (const auto& [method, op] : item.as_object()) {
      // Other GETs are skipped, even those that list a 403 for another reason.
      if (method == "get" && !costly_gets.contains(std::string(path))) continue;
      const json::value* refusal = op.as_object().at("responses").as_object().if_contains("403");
      ASSERT_NE(refusal, nullptr) << method << " " << path;
      // Searching the serialized reply accepts both forms: the error key written out in the
      // operation's own reply, or a reference to the shared CrossOrigin reply. The check after the
      // loop makes sure that the shared reply names the key itself.
      const std::string text = json::serialize(*refusal);
      EXPECT_TRUE(text.find("err_cross_origin") != std::string::npos ||
                  text.find("responses/CrossOrigin") != std::string::npos)
          << method << " " << path;
    }
  }
  EXPECT_NE(Text("/components/responses/CrossOrigin/description").find("error.err_cross_origin"),
            std::string::npos);
}

// The authentication middleware takes a bearer token or the access-token cookie, so an operation
// behind it accepts either scheme; every other operation says that it needs none.
TEST_F(OpenApiDocument, ProtectedOperationsAcceptEitherSecurityScheme) {
  // In OpenAPI separate entries of a security list are alternatives, while one entry naming both
  // schemes would demand both. The comparison also fixes their order, cookie first.
  const json::value either = json::parse(R"([{"CookieAuth": []}, {"BearerAuth": []}])");
  for (const auto& [path, item] : Object("/paths")) {
    // The sessions prefix takes in the list and the three end operations below it, while me and
    // reload are matched exactly. A protected route outside these patterns has to be added here,
    // or the test expects it to be public.
    const bool protected_path =
        path.starts_with("/api/v1/restricted/") || path == "/api/v1/public/auth/me" ||
        path.starts_with("/api/v1/public/auth/sessions") || path == "/api/v1/translations/reload";
    for (const auto& [method, op] : item.as_object()) {
      const json::value* security = op.as_object().if_contains("security");
      if (protected_path) {
        EXPECT_TRUE(security != nullptr && *security == either) << method << " " << path;
      } else {
        // The empty list must be written out. In OpenAPI an operation without a security member
        // takes over the document's global one, so leaving it out doesn't say that none is needed.
        EXPECT_TRUE(security != nullptr && *security == json::array()) << method << " " << path;
      }
    }
  }
}

// The authentication step answers 401 without a valid sign-in and 403 for an inactive account,
// before any handler behind it runs.
TEST_F(OpenApiDocument, ProtectedOperationsListTheAuthenticationStepsAnswers) {
  // Relies on the security member to tell which operations are protected; the test above fixes
  // that member for each path.
  for (const auto& [path, item] : Object("/paths")) {
    for (const auto& [method, op] : item.as_object()) {
      const json::value* security = op.as_object().if_contains("security");
      if (security == nullptr || *security == json::array()) continue;  // public
      const json::object& responses = op.at("responses").as_object();
      EXPECT_TRUE(responses.contains("401")) << method << " " << path;
      EXPECT_TRUE(responses.contains("403")) << method << " " << path;
    }
  }
}

TEST_F(OpenApiDocument, TranslationsTakeTheirThreeOptionalFilters) {
  std::vector<std::string> query;
  // The ~1 parts stand for slashes inside the key, so this looks up /api/v1/translations as a
  // single member of paths.
  for (const auto& p : At("/paths/~1api~1v1~1translations/get/parameters")->as_array()) {
    const json::object& param = p.as_object();
    // A shared parameter is only a reference, without required, name or in members, and at() would
    // throw on it.
    if (param.contains("$ref")) continue;
    EXPECT_FALSE(param.at("required").as_bool()) << param.at("name");
    // The check for being optional covers parameters of any kind written out here, but only those
    // in the query are gathered for the comparison of names.
    if (param.at("in") == "query") query.emplace_back(param.at("name").as_string());
  }
  EXPECT_EQ(query, (std::vector<std::string>{"lang_id", "scope", "components"}));
}

// The member lists are in order, so moving a property within a schema fails here even when the set
// of names stays the same.
TEST_F(OpenApiDocument, ReplyRecordsListTheirMembersInReplyOrder) {
  const std::map<std::string, std::vector<std::string>> records = {
      {"Language",
       {"id", "created_at", "updated_at", "deleted_at", "name", "iso_code", "lang_code",
        "date_format", "date_format_short", "rtl", "is_default", "active", "flag"}},
      {"HealthResponse", {"app", "status", "version"}},
      {"Error", {"error"}},
      {"SettingsResponse", {"app", "server", "auth", "features", "version"}},
      {"AppSettings", {"name", "environment", "base_url", "password_regex"}},
      {"ServerSettings", {"port", "host"}},
      {"AuthSettings", {"jwt_expiration", "refresh_expiration"}},
      {"FeatureFlags", {"email_enabled", "oauth_google", "translation_stand_in"}},
      {"VersionInfo", {"version", "commit", "build_date"}},
      {"LanguageListResponse", {"message", "items", "count"}},
      {"SettingsEnvelope", {"message", "items", "count"}},
      {"ProductSearchResponse", {"items", "count"}},
      {"ProductName", {"id_product", "name", "langs"}},
      {"ShopListResponse", {"items", "count"}},
      {"Shop", {"id_shop", "name"}},
  };
  for (const auto& [name, members] : records) {
    // An unknown schema name yields an empty object, whose empty key list then fails the
    // comparison under that name.
    const json::object& props = Object("/components/schemas/" + name + "/properties");
    EXPECT_EQ(Keys(props), members) << name;
  }
  // The raw string has a single backslash because the document has already been parsed. It is the
  // same pattern that settings_test.cpp expects in the reply.
  EXPECT_EQ(Text("/components/schemas/AppSettings/properties/password_regex/example"),
            R"(^(?=.*[a-z])(?=.*[A-Z])(?=.*\d).{10,}$)");
  // Four levels of maps: language id, scope, component, key to text.
  std::string pointer = "/components/schemas/TranslationResponse";
  // Each round checks that the current level is an object and steps into its values. After four
  // rounds the pointer ends in four additionalProperties parts and stands at the text itself,
  // which must be a string.
  for (int level = 0; level < 4; ++level) {
    EXPECT_EQ(Text(pointer + "/type"), "object") << level;
    pointer += "/additionalProperties";
  }
  EXPECT_EQ(Text(pointer + "/type"), "string");
}

TEST_F(OpenApiDocument, EveryReferenceResolves) {
  std::vector<std::string> refs;
  CollectRefs(doc_, refs);
  // Without this, a document in which no reference was found would pass with an empty loop.
  EXPECT_FALSE(refs.empty());
  for (const std::string& ref : refs) {
    // Only references within the document are accepted; one to another file or address fails here.
    // The "#" is then cut off, so that #/components/schemas/Error, for example, is looked up as
    // /components/schemas/Error.
    ASSERT_TRUE(ref.starts_with("#/")) << ref;
    EXPECT_NE(At(std::string_view(ref).substr(1)), nullptr) << ref;
  }
}

}  // namespace
