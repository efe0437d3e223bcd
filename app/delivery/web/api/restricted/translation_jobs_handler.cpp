/*
 * Turns HTTP requests on translation jobs into calls of the job service, and its results into
 * JSON. Handlers that estimate, start, cancel or retry first take the acting account from the
 * session, then validate the request, then call the service; an error at one step ends the request
 * through SendError. Estimate and Start share RequestOf, so both accept the same body, and Cancel
 * and Retry share Act. List, Get and Failures hand the service no account. Nothing is kept between
 * requests but the pointer to the service.
 */
#include "app/delivery/web/api/restricted/translation_jobs_handler.hpp"

#include "app/delivery/web/api/restricted/admin_params.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "app/utils/locals/locals.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "app/view/datetime.hpp"
#include "lib/http/text.hpp"

namespace restricted {
namespace {

namespace re = responseErrors;
namespace tj = translationJobs;

boost::json::value OptTime(const std::optional<model::DateTime>& t) {
  return t ? boost::json::value(view::FormatDateTime(*t)) : boost::json::value(nullptr);
}

// startedAt, finishedAt and pauseReason may be null, while createdAt is formatted outright. The
// keys are what clients read; include_edited is spelled as in the request body, unlike its
// camelCase neighbours.
boost::json::object JobJSON(const tj::Job& j) {
  return {{"id", j.id},
          {"shopID", j.shopID},
          {"fromLangID", j.fromLangID},
          {"toLangID", j.toLangID},
          {"scope", j.scope},
          {"write", j.write},
          {"include_edited", j.includeEdited},
          {"state", j.state},
          {"pauseReason",
           j.pauseReason ? boost::json::value(*j.pauseReason) : boost::json::value(nullptr)},
          {"total", j.total},
          {"done", j.done},
          {"failed", j.failed},
          {"skipped", j.skipped},
          {"charactersSent", j.charactersSent},
          {"charactersFromMemory", j.charactersFromMemory},
          {"startedBy", j.startedBy},
          {"createdAt", view::FormatDateTime(j.createdAt)},
          {"startedAt", OptTime(j.startedAt)},
          {"finishedAt", OptTime(j.finishedAt)}};
}

// Boost.JSON's parser stores an integer as int64 when it fits and as uint64 only above that, so
// both kinds are tried: 5 arrives as int64, 9223372036854775808 as uint64. Zero, negative numbers,
// 5.0 and "5" give nullopt, as does an absent member.
std::optional<uint64_t> PositiveID(const boost::json::value* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_uint64() && v->get_uint64() > 0) return v->get_uint64();
  if (v->is_int64() && v->get_int64() > 0) return static_cast<uint64_t>(v->get_int64());
  return std::nullopt;
}

// An absent member takes the fallback, but one that is present and not a string, null included,
// gives nullopt and so fails the request.
std::optional<std::string> Text(const boost::json::object& o, std::string_view name,
                                std::string fallback) {
  const boost::json::value* v = o.if_contains(name);
  if (v == nullptr) return fallback;
  if (!v->is_string()) return std::nullopt;
  return std::string(v->get_string());
}

// The body of estimate and start; the first bad member decides (ErrBadAttribute).
errors::Result<tj::JobRequest> RequestOf(const http::Ctx& c) {
  if (!http::text::EqualFold(http::text::MediaType(c.Get("Content-Type")), "application/json")) {
    return errors::Fail(re::ErrJSONRequired);
  }
  auto body = c.Bind();
  if (!body) return errors::Fail(re::ErrInvalidBody);
  tj::JobRequest r;
  const auto shop = PositiveID(body->if_contains("shopID"));
  const auto from = PositiveID(body->if_contains("fromLangID"));
  const auto to = PositiveID(body->if_contains("toLangID"));
  const auto scope = Text(*body, "scope", "");
  const auto write = Text(*body, "write", "empty");
  // For scope and write only the type is checked, so an unknown word, or the empty scope of a body
  // without one, still reaches the service.
  if (!shop || !from || !to || !scope || !write) return errors::Fail(re::ErrBadAttribute);
  r.shopID = *shop;
  r.fromLangID = *from;
  r.toLangID = *to;
  r.scope = *scope;
  r.write = *write;
  // When left out, includeEdited keeps JobRequest's own default; null is refused like any other
  // value that is not a boolean.
  if (const boost::json::value* edited = body->if_contains("include_edited")) {
    if (!edited->is_bool()) return errors::Fail(re::ErrBadAttribute);
    r.includeEdited = edited->get_bool();
  }
  if (const boost::json::value* ids = body->if_contains("productIDs")) {
    // The length is checked before any id is read, so an oversized list is refused without walking
    // it. An empty array leaves productIDs just as an absent member does, and repeated ids are
    // kept.
    if (!ids->is_array() || ids->get_array().size() > tj::kMaxListedProducts) {
      return errors::Fail(re::ErrBadAttribute);
    }
    for (const boost::json::value& id : ids->get_array()) {
      const auto p = PositiveID(&id);
      if (!p) return errors::Fail(re::ErrBadAttribute);
      r.productIDs.push_back(*p);
    }
  }
  return r;
}

// The service gets the account's id and whether it is an administrator, not the session itself.
errors::Result<tj::Actor> ActorOf(const http::Ctx& c) {
  const model::UserSession* user = locals::User(c);
  if (user == nullptr) return errors::Fail(re::ErrNotAuthenticated);
  return tj::Actor{user->UserID, user->Role == model::kRoleAdmin};
}

// A reason is either a translation key marked with "key:" or finished text: "key:jobs.timeout" is
// looked up as "jobs.timeout", while "quota exceeded" goes out unchanged. The view passed on
// points into reason, which outlives the call.
std::string ReasonText(const http::Ctx& c, const std::string& reason) {
  constexpr std::string_view kKey = "key:";
  if (reason.starts_with(kKey)) return i18n::T_(c, std::string_view(reason).substr(kKey.size()));
  return reason;
}

}  // namespace

void TranslationJobsHandlerRoutes(http::Router& group, const TranslationJobsHandler& handler) {
  const auto bound = http::BindMethods(handler);
  group.Post("/estimate", bound(&TranslationJobsHandler::Estimate));
  group.Post("/start", bound(&TranslationJobsHandler::Start));
  group.Get("", bound(&TranslationJobsHandler::List));
  group.Get("/job", bound(&TranslationJobsHandler::Get));
  group.Get("/job/failures", bound(&TranslationJobsHandler::Failures));
  group.Post("/job/cancel", bound(&TranslationJobsHandler::Cancel));
  group.Post("/job/retry", bound(&TranslationJobsHandler::Retry));
}

http::Result TranslationJobsHandler::Estimate(http::Ctx& c) const {
  auto actor = ActorOf(c);
  if (!actor) return re::SendError(c, actor.error());
  auto request = RequestOf(c);
  if (!request) return re::SendError(c, request.error());
  auto e = srv_->EstimateJob(*actor, *request);
  if (!e) return re::SendError(c, e.error());
  boost::json::array missing(e->missingSource.begin(), e->missingSource.end());
  return c.JSON(boost::json::object{{"products", e->products},
                                    {"characters", e->characters},
                                    {"charactersFromMemory", e->charactersFromMemory},
                                    {"total", e->total},
                                    {"missingSource", std::move(missing)}});
}

// Answers 201 with the job as it stands at that moment; its products are translated later by the
// background worker, so clients follow the progress through Get or List.
http::Result TranslationJobsHandler::Start(http::Ctx& c) const {
  auto actor = ActorOf(c);
  if (!actor) return re::SendError(c, actor.error());
  auto request = RequestOf(c);
  if (!request) return re::SendError(c, request.error());
  auto job = srv_->Start(*actor, *request);
  if (!job) return re::SendError(c, job.error());
  return c.Status(201).JSON(boost::json::object{{"job", JobJSON(*job)}});
}

http::Result TranslationJobsHandler::List(http::Ctx& c) const {
  auto paging = PagingOf(c);
  if (!paging) return re::SendError(c, paging.error());
  auto page = srv_->List(paging->limit, paging->offset);
  if (!page) return re::SendError(c, page.error());
  boost::json::array jobs;
  for (const tj::Job& j : page->jobs) jobs.push_back(JobJSON(j));
  return c.JSON(boost::json::object{{"jobs", std::move(jobs)}, {"total", page->total}});
}

http::Result TranslationJobsHandler::Get(http::Ctx& c) const {
  const auto id = ParseAccountID(c.Query("id"));
  if (!id) return re::SendError(c, re::ErrBadAttribute);
  auto job = srv_->Get(*id);
  if (!job) return re::SendError(c, job.error());
  return c.JSON(boost::json::object{{"job", JobJSON(*job)}});
}

http::Result TranslationJobsHandler::Failures(http::Ctx& c) const {
  const auto id = ParseAccountID(c.Query("id"));
  if (!id) return re::SendError(c, re::ErrBadAttribute);
  auto failures = srv_->Failures(*id);
  if (!failures) return re::SendError(c, failures.error());
  boost::json::array out;
  for (const tj::Failure& f : *failures) {
    out.push_back(
        boost::json::object{{"productID", f.productID}, {"reason", ReasonText(c, f.reason)}});
  }
  return c.JSON(boost::json::object{{"failures", std::move(out)}});
}

// The common path of Cancel and Retry, which differ only in the service method passed in. The job
// that method returns is the answer, so a client sees the state after its action.
http::Result TranslationJobsHandler::Act(http::Ctx& c, Action action) const {
  auto actor = ActorOf(c);
  if (!actor) return re::SendError(c, actor.error());
  auto id = ActionID(c);
  if (!id) return re::SendError(c, id.error());
  // std::shared_ptr has no ->* operator, so the pointer is dereferenced first; the outer
  // parentheses are needed because a call binds tighter than .* does.
  auto job = ((*srv_).*action)(*actor, *id);
  if (!job) return re::SendError(c, job.error());
  return c.JSON(boost::json::object{{"job", JobJSON(*job)}});
}

http::Result TranslationJobsHandler::Cancel(http::Ctx& c) const {
  return Act(c, &translationJobs::TranslationJobs::Cancel);
}

http::Result TranslationJobsHandler::Retry(http::Ctx& c) const {
  return Act(c, &translationJobs::TranslationJobs::Retry);
}

}  // namespace restricted
