/*
 * Plays both the OAuth token endpoint and the translateText method behind one HTTP server. Handle
 * routes each request: Token checks a signed assertion and issues a numbered bearer token, and
 * Translate demands one of those tokens, applies the fault chosen for the call and has Answer
 * build the reply. WriteCredentials has to run before tokens can be had, because it stores the
 * public key that Token verifies with. The setters and the request handlers share their state
 * under mu_; the callbacks are copied out under that lock and run after it is released.
 */
#include "tests/support/gcloud/translation_stand_in.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <algorithm>
#include <cctype>
#include <memory>
#include <thread>

#include "lib/jwt/jwt.hpp"

namespace gcloudtest {
namespace {

constexpr std::string_view kScope = "https://www.googleapis.com/auth/cloud-translation";
constexpr std::string_view kPathStart = "/v3/projects/";
constexpr std::string_view kPathEnd = "/locations/global:translateText";

// The number serves as HTTP status and again inside the body: 404 with "NOT_FOUND" gives
// {"error":{"code":404,"message":...,"status":"NOT_FOUND"}}.
http_stub::Reply GoogleError(int status, std::string_view code, std::string_view message) {
  return http_stub::Reply::Json(
      status, boost::json::serialize(boost::json::object{
                  {"error", {{"code", status}, {"message", message}, {"status", code}}}}));
}

// A PEM text that does not parse leaves the key null and counts as a failed check. OpenSSL reports
// a mismatch as 0 and other errors possibly as negative values, hence the comparisons with 1.
bool VerifyRS256(std::string_view signing_input, std::string_view signature,
                 const std::string& public_pem) {
  // The BIO reads public_pem in place without copying it, so the string has to outlive it.
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(public_pem.data(), static_cast<int>(public_pem.size())), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!key || !ctx) return false;
  return EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(),
                          reinterpret_cast<const unsigned char*>(signing_input.data()),
                          signing_input.size()) == 1;
}

// Bad base64url, bad JSON and JSON that is not an object all come back as nullopt, so the caller
// needs one test per segment.
std::optional<boost::json::object> DecodeObject(std::string_view segment) {
  auto bytes = jwt::Base64UrlDecode(segment);
  if (!bytes) return std::nullopt;
  boost::system::error_code ec;
  boost::json::value v = boost::json::parse(*bytes, ec);
  if (ec || !v.is_object()) return std::nullopt;
  return v.get_object();
}

std::string_view StatusName(int status) {
  switch (status) {
    case 429: return "RESOURCE_EXHAUSTED";
    case 500: return "INTERNAL";
    case 503: return "UNAVAILABLE";
    case 504: return "DEADLINE_EXCEEDED";
    default: return "UNKNOWN";
  }
}

// The end of the tag that starts at `at` ('<'), past quoted attribute values; npos when open.
size_t TagEnd(std::string_view markup, size_t at) {
  // Holds the quote character that opened the current value, so the other kind of quote inside it
  // is plain text. In <a b=">"> the '>' at index 6 is skipped and 8 is returned.
  char quote = 0;
  for (size_t i = at + 1; i < markup.size(); ++i) {
    const char c = markup[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The text with an element inserted after its first start tag (or before everything), which no
// source has at that place.
std::string Break(std::string text) {
  constexpr std::string_view kIntruder = "<broken-reply></broken-reply>";
  size_t at = 0;
  for (size_t lt = text.find('<'); lt != std::string::npos; lt = text.find('<', lt + 1)) {
    // A letter after '<' marks a start tag; end tags, comments and declarations are passed over.
    // "Hi <b>you</b>" becomes "Hi <b><broken-reply></broken-reply>you</b>". If that first start
    // tag never closes, the search stops and the insertion stays at position 0.
    if (lt + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[lt + 1]))) {
      const size_t end = TagEnd(text, lt);
      if (end != std::string::npos) at = end + 1;
      break;
    }
  }
  text.insert(at, kIntruder);
  return text;
}

// A missing member and one that is not a string both read as empty, which the callers' comparisons
// then refuse.
std::string Text(const boost::json::object& o, std::string_view name) {
  const auto* v = o.if_contains(name);
  return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

}  // namespace

namespace {

// The mark-up with each text node between tags replaced by what `text` makes of it.
std::string MapTextNodes(std::string_view markup,
                         const std::function<void(std::string&, std::string_view)>& text) {
  std::string out;
  out.reserve(markup.size() + markup.size() / 8);
  size_t i = 0;
  while (i < markup.size()) {
    // Tags are copied unchanged, and a tag that never closes takes the rest of the mark-up with
    // it.
    if (markup[i] == '<') {
      const size_t end = TagEnd(markup, i);
      const size_t next = end == std::string_view::npos ? markup.size() : end + 1;
      out += markup.substr(i, next - i);
      i = next;
      continue;
    }
    // Without a further '<' the node runs to the end. The piece is never empty, since the
    // character at i is not '<', so the loop always advances.
    const size_t lt = std::min(markup.find('<', i), markup.size());
    text(out, markup.substr(i, lt - i));
    i = lt;
  }
  return out;
}

}  // namespace

// The mark goes after a node's leading white space, so "<p> Hi</p>" keeps its space before the
// mark. Nodes of white space alone stay as they are and get no mark.
std::string FakeTranslation(std::string_view markup) {
  return MapTextNodes(markup, [](std::string& out, std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first != std::string_view::npos) {
      out += text.substr(0, first);
      out += kFakeTranslationMark;
      out += text.substr(first);
    } else {
      out += text;
    }
  });
}

// Only ASCII a to z change, so the bytes of multi-byte UTF-8 characters pass through: "a&amp;é"
// becomes "A&amp;é". The reference flag starts afresh in each text node.
std::string UpperCaseTranslation(std::string_view markup) {
  return MapTextNodes(markup, [](std::string& out, std::string_view text) {
    bool in_reference = false;  // "&amp;" stays a reference
    for (char ch : text) {
      if (ch == '&') in_reference = true;
      if (ch == ';') in_reference = false;
      out += !in_reference && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
  });
}

TranslationStandIn::TranslationStandIn()
    : server_([this](const http_stub::Request& r) { return Handle(r); }) {}

// The flag is set under mu_ so that a handler in Wait cannot miss the wake-up between testing it
// and going to sleep. Members are destroyed only after this body, so delayed replies have been
// released by then.
TranslationStandIn::~TranslationStandIn() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  stop_cv_.notify_all();
}

// The lock is given up while waiting, so other requests and the setters go on during a slow reply.
// Destruction ends the wait early.
void TranslationStandIn::Wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(mu_);
  stop_cv_.wait_for(lock, delay, [this] { return stopping_; });
}

// The key is made and the file written before the lock is taken. A second call replaces the stored
// key, so assertions signed with the earlier file's key are refused from then on, while tokens
// already issued still work.
void TranslationStandIn::WriteCredentials(const std::filesystem::path& path) {
  ServiceAccountKey key = WriteServiceAccountFile(path, TokenURI());
  std::lock_guard lock(mu_);
  public_key_pem_ = key.public_key_pem;
}

void TranslationStandIn::SetTranslator(std::function<std::string(const TranslateCall&)> t) {
  std::lock_guard lock(mu_);
  translator_ = std::move(t);
}

void TranslationStandIn::SetTextTranslator(
    std::function<std::string(std::string_view content)> translator) {
  std::lock_guard lock(mu_);
  text_translator_ = std::move(translator);
}

void TranslationStandIn::SetFaults(FaultChooser choose) {
  std::lock_guard lock(mu_);
  faults_ = std::move(choose);
}

void TranslationStandIn::SetReply(std::function<http_stub::Reply(const TranslateCall&)> reply) {
  std::lock_guard lock(mu_);
  reply_ = std::move(reply);
}

// Only changes the expires_in reported with later tokens. Translate does not look at age, so a
// token goes on being accepted after its stated lifetime.
void TranslationStandIn::SetTokenLifetime(int seconds) {
  std::lock_guard lock(mu_);
  token_lifetime_ = seconds;
}

void TranslationStandIn::RefuseTokens(bool on) {
  std::lock_guard lock(mu_);
  refuse_tokens_ = on;
}

void TranslationStandIn::SetTokenDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mu_);
  token_delay_ = delay;
}

// Switches the server's own recording as well as the two call lists kept here. Calls already in
// those lists stay there.
void TranslationStandIn::SetRecording(bool on) {
  server_.Record(on);
  std::lock_guard lock(mu_);
  recording_ = on;
}

// Returns a copy made under the lock, so a test can walk it while handlers add more calls.
std::vector<TokenCall> TranslationStandIn::TokenCalls() const {
  std::lock_guard lock(mu_);
  return token_calls_;
}

std::vector<TranslateCall> TranslationStandIn::TranslateCalls() const {
  std::lock_guard lock(mu_);
  return translate_calls_;
}

http_stub::Reply TranslationStandIn::Handle(const http_stub::Request& request) {
  if (request.method == "POST" && request.Path() == "/token") return Token(request);
  const std::string_view path = request.Path();
  // The project between the two parts is not looked at here; Translate compares the whole path
  // with the parent named in the body.
  if (request.method == "POST" && path.starts_with(kPathStart) && path.ends_with(kPathEnd)) {
    return Translate(request);
  }
  return GoogleError(404, "NOT_FOUND", "no such method");
}

http_stub::Reply TranslationStandIn::Token(const http_stub::Request& request) {
  std::chrono::milliseconds delay;
  {
    std::lock_guard lock(mu_);
    delay = token_delay_;
  }
  // Slept without the lock, so a slow token reply does not hold up translations or the setters.
  std::this_thread::sleep_for(delay);
  TokenCall call;
  const std::string assertion = request.Form("assertion");
  const size_t dot1 = assertion.find('.');
  const size_t dot2 = dot1 == std::string::npos ? dot1 : assertion.find('.', dot1 + 1);
  std::lock_guard lock(mu_);
  if (dot2 != std::string::npos) {
    auto header = DecodeObject(std::string_view(assertion).substr(0, dot1));
    // For "aa.bbb.c" the dots are at 2 and 6, so the claims are the 3 characters from index 3, and
    // the signature covers the first 6, "aa.bbb".
    auto claims = DecodeObject(std::string_view(assertion).substr(dot1 + 1, dot2 - dot1 - 1));
    auto signature = jwt::Base64UrlDecode(std::string_view(assertion).substr(dot2 + 1));
    if (header && claims && signature) {
      // Filled in only when all three segments decode; otherwise the recorded call has empty
      // header and claims and is not accepted.
      call.header = *header;
      call.claims = *claims;
      call.accepted =
          request.Form("grant_type") == "urn:ietf:params:oauth:grant-type:jwt-bearer" &&
          Text(*header, "alg") == "RS256" && Text(*claims, "aud") == TokenURI() &&
          Text(*claims, "scope").find(kScope) != std::string::npos &&
          !Text(*claims, "iss").empty() &&
          VerifyRS256(std::string_view(assertion).substr(0, dot2), *signature, public_key_pem_);
    }
  }
  // Recorded before the decision, so refused requests show up too. Under RefuseTokens a valid
  // request is still recorded as accepted, although its reply is a 400.
  if (recording_) token_calls_.push_back(call);
  if (!call.accepted || refuse_tokens_) {
    return http_stub::Reply::Json(400,
                                  R"({"error":"invalid_grant","error_description":"refused"})");
  }
  // Earlier tokens stay in the list, so issuing a new one does not invalidate those before it.
  issued_.push_back("stand-in-token-" + std::to_string(issued_.size() + 1));
  return http_stub::Reply::Json(
      200, boost::json::serialize(boost::json::object{{"access_token", issued_.back()},
                                                      {"expires_in", token_lifetime_},
                                                      {"token_type", "Bearer"}}));
}

http_stub::Reply TranslationStandIn::Translate(const http_stub::Request& request) {
  TranslateCall call;
  call.path = std::string(request.Path());
  call.authorization = std::string(request.Header("Authorization"));
  boost::system::error_code ec;
  boost::json::value body = boost::json::parse(request.body, ec);
  // Checked before the authorization, so an unreadable body gets 400 even without a token and is
  // neither recorded nor counted.
  if (ec || !body.is_object()) return GoogleError(400, "INVALID_ARGUMENT", "body is not JSON");
  call.body = body.get_object();
  call.parent = Text(call.body, "parent");
  call.target_language_code = Text(call.body, "targetLanguageCode");
  call.mime_type = Text(call.body, "mimeType");
  if (const auto* contents = call.body.if_contains("contents"); contents && contents->is_array()) {
    for (const auto& c : contents->get_array()) {
      // Entries that are not strings are dropped; if none remain, the call is refused below as
      // invalid.
      if (c.is_string()) call.contents.emplace_back(c.get_string());
    }
  }

  FaultChooser faults;
  size_t number = 0;
  {
    std::lock_guard lock(mu_);
    if (recording_) translate_calls_.push_back(call);
    // Counts calls whether or not they are recorded, and before the token check, so unauthorised
    // ones also use up a number that the fault chooser sees.
    number = ++translate_count_;
    bool authorised = false;
    for (const std::string& t : issued_)
      authorised = authorised || call.authorization == "Bearer " + t;
    if (!authorised)
      return GoogleError(401, "UNAUTHENTICATED", "invalid authentication credentials");
    faults = faults_;
  }
  // The address names the same parent as the body, as with Google's own clients.
  if ("/v3/" + call.parent + ":translateText" != call.path || call.contents.empty() ||
      call.target_language_code.empty()) {
    // For the parent "projects/p1/locations/global" the path has to be
    // "/v3/projects/p1/locations/global:translateText". A call refused here has already been
    // counted, but no fault is chosen for it.
    return GoogleError(400, "INVALID_ARGUMENT", "invalid translateText request");
  }
  // Chosen outside the lock: the chooser may ask the stand-in for its calls.
  const Fault fault = faults ? faults(call, number) : Fault{};
  // The delay comes first, so one fault can combine slowness with an error status or with broken
  // mark-up.
  if (fault.delay.count() > 0) Wait(fault.delay);
  if (fault.status != 0) {
    return GoogleError(fault.status, StatusName(fault.status), "fault chosen by the test");
  }
  http_stub::Reply reply = Answer(call);
  if (!fault.broken || reply.status != 200) return reply;
  // Works on the finished reply body, so replies from SetReply are broken as well. A body that is
  // not a JSON object goes out unchanged.
  boost::json::value answer = boost::json::parse(reply.body, ec);
  if (ec || !answer.is_object()) return reply;
  if (auto* list = answer.get_object().if_contains("translations"); list && list->is_array()) {
    for (auto& t : list->get_array()) {
      if (auto* text = t.is_object() ? t.get_object().if_contains("translatedText") : nullptr;
          text && text->is_string()) {
        *text = Break(std::string(text->get_string()));
      }
    }
  }
  return http_stub::Reply::Json(200, boost::json::serialize(answer));
}

http_stub::Reply TranslationStandIn::Answer(const TranslateCall& call) {
  std::function<std::string(const TranslateCall&)> translator;
  std::function<std::string(std::string_view)> text_translator;
  std::function<http_stub::Reply(const TranslateCall&)> reply;
  {
    std::lock_guard lock(mu_);
    translator = translator_;
    text_translator = text_translator_;
    reply = reply_;
  }
  // The order of preference is the whole reply, then the translator for the call, then the one for
  // single texts, and last the source text echoed back.
  if (reply) return reply(call);
  std::vector<std::string> texts;
  if (translator) {
    // This translator gives one text for the whole call however many contents it has, while the
    // other branch gives one per content in order: contents "a" and "b" with no translator set
    // come back as two translations, "a" and "b".
    texts.push_back(translator(call));
  } else {
    for (const std::string& c : call.contents) {
      texts.push_back(text_translator ? text_translator(c) : c);
    }
  }
  boost::json::array translations;
  for (std::string& text : texts) {
    translations.push_back(
        boost::json::object{{"translatedText", std::move(text)}, {"detectedLanguageCode", "en"}});
  }
  return http_stub::Reply::Json(
      200, boost::json::serialize(boost::json::object{{"translations", std::move(translations)}}));
}

}  // namespace gcloudtest
