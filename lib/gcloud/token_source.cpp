#include "lib/gcloud/token_source.hpp"

#include <fmt/format.h>

#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <exception>
#include <utility>

#include "lib/async/async.hpp"
#include "lib/httpclient/httpclient.hpp"
#include "lib/jwt/jwt.hpp"

namespace gcloud {

const errors::Error ErrTokenRefused = errors::New("the token address refused the credentials");

// One exchange and the callers waiting for its outcome.
struct TokenSource::Flight {
  std::vector<std::shared_ptr<async::Signal>> waiters;
  // Empty until the exchange ends; it is set before the waiters are notified.
  std::optional<errors::Result<std::string>> outcome;
};

TokenSource::TokenSource(ServiceAccount account, TokenOptions options)
    : account_(std::move(account)), options_(std::move(options)) {}

TokenSource::~TokenSource() = default;

errors::Result<std::string> TokenSource::Token() {
  std::shared_ptr<Flight> flight;
  std::shared_ptr<async::Signal> wake;
  {
    std::lock_guard lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    // A token within the margin of its expiry counts as expired: with a margin of 60 s, one that
    // has 50 s left is not returned.
    if (cached_ && now + options_.refresh_margin < cached_->expires) return cached_->token;
    if (flight_) {
      // Registered under the same lock with which the exchanging caller later collects the
      // waiters, so a signal is either in that list or belongs to a later flight.
      wake = std::make_shared<async::Signal>();
      flight_->waiters.push_back(wake);
      // This caller's own reference keeps the flight alive after `flight_` has been reset.
      flight = flight_;
    } else {
      flight = flight_ = std::make_shared<Flight>();
    }
  }
  if (wake) {
    // Waits without the lock, because the exchanging caller needs it to publish the outcome. A
    // failure is shared as well: waiters return the error and do not try again themselves.
    wake->Wait();
    std::lock_guard lock(mu_);
    return *flight->outcome;
  }

  // Waiters are woken whatever happens, or they would wait for good.
  errors::Result<Fetched> fetched = errors::Fail(errors::New("token exchange failed"));
  try {
    fetched = Exchange();
  } catch (const std::exception& e) {
    // An exception becomes an ordinary error, so control still reaches the code that publishes the
    // outcome and wakes the waiters.
    fetched = errors::Fail(errors::Errorf("token exchange: {}", e.what()));
  }
  std::vector<std::shared_ptr<async::Signal>> waiters;
  errors::Result<std::string> outcome =
      fetched ? errors::Result<std::string>(fetched->token)
              : errors::Result<std::string>(errors::Fail(fetched.error()));
  {
    std::lock_guard lock(mu_);
    // A failed exchange leaves the cache as it was and is not remembered, so the next call after
    // it starts a new one.
    if (fetched) cached_ = *fetched;
    flight->outcome = outcome;
    waiters = std::move(flight->waiters);
    // Cleared under the same lock that stores the token and the outcome, so a new caller sees
    // either the running flight or its result and does not start a needless second exchange in
    // between.
    flight_.reset();
  }
  // Done after unlocking, so woken callers do not run into a lock still held here.
  for (const auto& w : waiters) w->Notify();
  return outcome;
}

errors::Result<TokenSource::Fetched> TokenSource::Exchange() const {
  const auto issued = std::chrono::system_clock::now();
  const int64_t iat =
      std::chrono::duration_cast<std::chrono::seconds>(issued.time_since_epoch()).count();

  boost::json::object header{{"alg", "RS256"}, {"typ", "JWT"}};
  if (!account_.private_key_id.empty()) header["kid"] = account_.private_key_id;
  std::string scope;
  for (const std::string& s : options_.scopes) {
    if (!scope.empty()) scope += ' ';
    scope += s;
  }
  const boost::json::object claims{{"iss", account_.client_email},
                                   {"scope", scope},
                                   {"aud", account_.token_uri},
                                   {"iat", iat},
                                   {"exp", iat + options_.assertion_lifetime.count()}};
  const std::string signing_input = jwt::Base64UrlEncode(boost::json::serialize(header)) + "." +
                                    jwt::Base64UrlEncode(boost::json::serialize(claims));
  auto signature = jwt::SignRS256(signing_input, account_.private_key);
  if (!signature)
    return errors::Fail(errors::Wrap("signing the token assertion", signature.error()));

  httpclient::Request request;
  request.method = "POST";
  request.url = account_.token_uri;
  request.headers = {{"Content-Type", "application/x-www-form-urlencoded"},
                     {"Accept", "application/json"}};
  request.body =
      httpclient::FormEncode({{"grant_type", "urn:ietf:params:oauth:grant-type:jwt-bearer"},
                              {"assertion", signing_input + "." + *signature}});
  request.connect_timeout = options_.connect_timeout;
  request.timeout = options_.timeout;
  request.max_body = size_t{64} * 1024;
  request.pool = options_.pool;
  const auto sent = std::chrono::steady_clock::now();
  auto response = httpclient::Do(request);
  if (!response) return errors::Fail(errors::Wrap("token exchange", response.error()));
  if (response->status != 200) {
    const std::string what =
        fmt::format("token exchange: status {}: {}", response->status, response->body.substr(0, 512));
    const long s = response->status;
    if (s == 400 || s == 401 || s == 403) return errors::Fail(errors::Wrap(what, ErrTokenRefused));
    return errors::Fail(errors::New(what));
  }

  boost::system::error_code ec;
  const boost::json::value reply = boost::json::parse(response->body, ec);
  const boost::json::object* o = ec ? nullptr : reply.if_object();
  const boost::json::value* token = o ? o->if_contains("access_token") : nullptr;
  const boost::json::value* expires_in = o ? o->if_contains("expires_in") : nullptr;
  if (token == nullptr || !token->is_string() || token->get_string().empty() ||
      expires_in == nullptr || !expires_in->is_number()) {
    return errors::Fail(errors::New("token exchange: reply without access_token and expires_in"));
  }
  const auto life = std::chrono::seconds(static_cast<int64_t>(expires_in->to_number<double>()));
  // Counted from the request, so the cache never outlives the token.
  return Fetched{std::string(token->get_string()), sent + life};
}

}  // namespace gcloud
