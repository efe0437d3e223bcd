/*
 * Lets a customer list and end their own sessions: the customer's ID goes into each call on
 * sessions_, and storage errors come back as DatabaseError.
 */
#include "app/service/authService/authService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace authService {

errors::Result<std::vector<model::Session>> AuthService::ListSessions(uint64_t customerID) const {
  auto live = sessions_.Live(customerID, kSessionListLimit);
  if (!live) return errors::Fail(db::DatabaseError(live.error()));
  return live;
}

errors::Status AuthService::EndSession(uint64_t customerID, uint64_t sessionID) const {
  auto ended = sessions_.EndOwn(customerID, sessionID);
  if (!ended) return errors::Fail(db::DatabaseError(ended.error()));
  // An unknown ID, another customer's session and one already ended or expired all get this same
  // reply.
  if (!*ended) return errors::Fail(responseErrors::ErrSessionNotFound);
  return {};
}

errors::Result<uint64_t> AuthService::EndSessions(uint64_t customerID, uint64_t keep) const {
  auto ended = sessions_.EndAll(customerID, keep);
  if (!ended) return errors::Fail(db::DatabaseError(ended.error()));
  return ended;
}

}  // namespace authService
