#include <algorithm>

#include "app/service/langsService/lang_service.hpp"

namespace langsService {

namespace {
constexpr std::chrono::milliseconds kAfterFailure{5000};
}  // namespace

LanguageRefresher::LanguageRefresher(LangService srv, std::chrono::milliseconds interval)
    : repeat_(std::chrono::milliseconds(0),
              [srv = std::move(srv), interval]() -> std::optional<std::chrono::milliseconds> {
                // A failure keeps the last good copy. Each failed statement is logged, so while
                // the database is away the refresh slows down rather than log every second.
                const bool ok = srv.RefreshLanguages().has_value() &&
                                srv.FollowCatalogue().has_value();
                return ok ? interval : std::max(interval, kAfterFailure);
              }) {}

}  // namespace langsService
