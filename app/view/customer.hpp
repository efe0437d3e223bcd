#pragma once
// JSON forms of the account records. A Customer never shows its password hash, tokens, their
// expiries, the last reset request or the deletion mark.

#include <boost/json/object.hpp>

#include "app/model/customer.hpp"

namespace view {

boost::json::object CustomerJSON(const model::Customer& c);
boost::json::object SessionJSON(const model::UserSession& s);
boost::json::object AuthResponseJSON(const model::AuthResponse& r);

}  // namespace view
