// Administration through the real binary: who reaches the admin routes, -grant-admin, the
// account list, the actions with their guards and trail, and the catalogue reload.

#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <thread>

#include "tests/e2e/admin_fixture.hpp"

namespace e2e {
namespace {

namespace json = boost::json;

// Returns the object by value, so it outlives the parsed temporary. A body that is not JSON, or
// not an object, throws and fails the test.
json::object Body(const http_client::Reply& r) { return json::parse(r.body).as_object(); }

class AdminAPI : public AdminFixture {};

// Sends each route twice, once as a signed-in ordinary user and once without credentials, to tell
// 403 (known but not allowed) from 401 (not known).
TEST_F(AdminAPI, OnlyAnActiveAdministratorPassesEveryAdminRouteAndTheReload) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com");
  const uint64_t user_id = Person("user@example.com", "Una", "User");
  const Headers user = Bearer("user@example.com");
  const std::string id = std::to_string(user_id);
  const std::string body = R"({"id":)" + id + "}";
  struct Route {
    std::string method, path, body;
  };
  // Paths are written in full because they go through Do, while Admin would add the admin prefix.
  // The last two entries are the same reload route, once in other letter case with a trailing
  // slash: the guard has to recognise every spelling that the router accepts.
  const std::vector<Route> routes = {
      {"GET", "/api/v1/restricted/admin/users", ""},
      {"GET", "/api/v1/restricted/admin/user?id=" + id, ""},
      {"GET", "/api/v1/restricted/admin/user/trail?id=" + id, ""},
      {"GET", "/api/v1/restricted/admin/service-trail", ""},
      {"POST", "/api/v1/restricted/admin/user/activate", body},
      {"POST", "/api/v1/restricted/admin/user/deactivate", body},
      {"POST", "/api/v1/restricted/admin/user/grant-admin", body},
      {"POST", "/api/v1/restricted/admin/user/revoke-admin", body},
      {"POST", "/api/v1/restricted/admin/user/approve", body},
      {"POST", "/api/v1/restricted/admin/user/resend-verification", body},
      {"POST", "/api/v1/restricted/admin/user/end-sessions", body},
      {"GET", "/api/v1/translations/reload", ""},
      {"GET", "/API/V1/Translations/Reload/", ""},
  };
  for (const Route& r : routes) {
    SCOPED_TRACE(r.method + " " + r.path);
    Headers with_body = user;
    if (!r.body.empty()) with_body.push_back({"Content-Type", "application/json"});
    const http_client::Reply refused = Do(r.method, r.path, with_body, r.body);
    EXPECT_EQ(refused.status, 403) << refused.body;
    EXPECT_EQ(ErrorOf(refused), Text("error.err_admin_required"));
    // kJSON carries no Authorization header, so this request is anonymous. It repeats the method,
    // path and body of the refused one, which leaves the missing sign-in as the difference between
    // the two answers.
    const http_client::Reply anonymous = Do(r.method, r.path, kJSON, r.body);
    EXPECT_EQ(anonymous.status, 401) << anonymous.body;
  }
  // Counted before the reload below, which writes an audit row of its own. The 26 refused requests
  // above, among them 14 posts naming a real account, have left no row.
  EXPECT_EQ(Count("norvo_admin_audit"), 2);  // only -grant-admin's grant and approval
  EXPECT_EQ(Do("GET", "/api/v1/translations/reload", admin).status, 200);

  // The role is read from the account, not the token: a token signed while the account was an
  // administrator stops opening the routes once the role is gone.
  const Headers second = AdminSignedIn("second@example.com");
  // The same token must work before the role is taken away, otherwise the 403 at the end would
  // prove nothing about the revocation.
  ASSERT_EQ(Admin("GET", "/users", second).status, 200);
  ASSERT_EQ(Action("revoke-admin", IdOf("second@example.com"), admin).status, 200);
  EXPECT_EQ(Admin("GET", "/users", second).status, 403);
}

// Runs the binary with -grant-admin beside the live service, on the same database. The three
// refusals come first, so that the counts of zero after them cover all three; the successful grant
// and its repetition follow.
TEST_F(AdminAPI, GrantAdminFromTheCommandLine) {
  StartService();
  Person("plain@example.com", "Pat", "Plain");
  // Differs from the first account in its unverified e-mail, which is what the refusal below must
  // name.
  Person("unverified@example.com", "Uma", "Unverified", /*verified=*/false);

  Ran unknown = GrantAdmin("nobody@example.com");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("nobody@example.com: no account has this e-mail"), std::string::npos)
      << unknown.err;
  Ran unverified = GrantAdmin("unverified@example.com");
  EXPECT_EQ(unverified.code, 1);
  EXPECT_NE(unverified.err.find("e-mail is not verified"), std::string::npos) << unverified.err;
  // Settings passed here replace the default ones as a whole, since GrantAdmin fills in the test
  // database only for an empty list. The e-mail is one that could be granted, so the failure comes
  // from the connection.
  Ran unreachable = GrantAdmin("plain@example.com", {{"DB_HOST", "127.0.0.1"}, {"DB_PORT", "1"}});
  EXPECT_EQ(unreachable.code, 1);
  EXPECT_NE(unreachable.err.find("the database cannot be reached"), std::string::npos)
      << unreachable.err;
  // Checks the database the service uses: none of the failed runs changed a role or left an audit
  // row.
  EXPECT_EQ(Admins(), 0);
  EXPECT_EQ(Count("norvo_admin_audit"), 0);

  Ran granted = GrantAdmin("plain@example.com");
  EXPECT_EQ(granted.code, 0) << granted.err;
  EXPECT_NE(granted.err.find("plain@example.com is now an administrator"), std::string::npos);
  EXPECT_EQ(Admins(), 1);
  // The grant and the approval, each with its row, by the command line.
  EXPECT_EQ(Count("norvo_admin_audit WHERE actor = 'command line' AND actor_id IS NULL AND "
                  "action IN ('grant_admin', 'approve')"),
            2);
  // The running service accepts the new administrator without a restart.
  EXPECT_EQ(Admin("GET", "/users", Bearer("plain@example.com")).status, 200);

  // Granting twice is a success and not an error, but it writes nothing: the audit count stays at
  // the two rows of the first grant.
  Ran again = GrantAdmin("plain@example.com");
  EXPECT_EQ(again.code, 0);
  EXPECT_NE(again.err.find("already is an administrator"), std::string::npos) << again.err;
  EXPECT_EQ(Count("norvo_admin_audit"), 2);
}

// The account table's collation folds case and accents; the command line compares the bytes
// after trimming and lower-casing ASCII on both sides, so it names exactly one account.
TEST_F(AdminAPI, GrantAdminNamesExactlyOneAccount) {
  StartService();
  Person("alice@example.org", "Alice", "A");
  Person("Bob@Example.org", "Bob", "B");
  // One address as typed on the command line, with the exit code it must give.
  struct Case {
    std::string typed;
    int code;
    std::string admin;  // the account that holds the role afterwards; empty: none
  };
  // The first two hold an accented letter as UTF-8 bytes, which the collation would fold onto
  // alice's address but a byte comparison does not. The first literal is split because "ce" are
  // hex digits and would otherwise be read as part of the escape. The last two differ from the
  // stored address by ASCII case or outer spaces, so they match.
  const Case cases[] = {
      {"al\xC3\xAD" "ce@example.org", 1, ""},
      {"alice@\xC3\xA9xample.org", 1, ""},
      {"bob@example.org", 0, "Bob@Example.org"},
      {"  ALICE@example.org ", 0, "alice@example.org"},
  };
  for (const Case& c : cases) {
    // Takes the role from everyone before each case, so the counts below speak of this run alone.
    db_.Exec("UPDATE norvo_customers SET role = 'user'");
    const Ran ran = GrantAdmin(c.typed);
    EXPECT_EQ(ran.code, c.code) << c.typed << ": " << ran.err;
    if (c.admin.empty()) {
      EXPECT_NE(ran.err.find("no account has this e-mail"), std::string::npos) << ran.err;
      EXPECT_EQ(Admins(), 0) << c.typed;
      continue;
    }
    // BINARY compares the bytes; under the column's own collation a differently written address
    // could satisfy the condition as well.
    EXPECT_EQ(Count("norvo_customers WHERE role = 'admin' AND email = BINARY '" + c.admin + "'"),
              1)
        << c.typed;
    // With the check above, this shows that the named account holds the role and that no second
    // one got it.
    EXPECT_EQ(Admins(), 1) << c.typed;
  }
  // The stored addresses keep the case they were typed in.
  EXPECT_EQ(Count("norvo_customers WHERE email = BINARY 'Bob@Example.org'"), 1);
}

// Six accounts are made in a known order, each chosen to be told apart by one search or filter.
TEST_F(AdminAPI, ListSearchesFiltersAndPages) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com", "Bea");
  Person("ada@example.com", "Ada", "Lovelace");
  Person("grace@example.com", "Grace", "Hopper", /*verified=*/false);
  // This name and the next two probe the SQL wildcards: a search for "%" must not match everybody,
  // and "a_b" must not find "axb".
  Person("percent@example.com", "100%", "Sure");
  Person("under@example.com", "a_b", "Line");
  Person("plain@example.com", "axb", "Line");

  // Returns the addresses in the order the service lists them, and on the way checks that no item
  // exposes a password member.
  auto emails = [&](const std::string& query) {
    const http_client::Reply r = Admin("GET", "/users" + query, admin);
    EXPECT_EQ(r.status, 200) << query << " " << r.body;
    std::vector<std::string> out;
    // Kept in a named variable because the loop below refers into it; a temporary would be gone
    // before the first item is read.
    const json::object body = Body(r);
    for (const auto& item : body.at("items").as_array()) {
      out.emplace_back(item.at("email").as_string());
      EXPECT_FALSE(item.as_object().contains("password")) << r.body;
    }
    return out;
  };
  using V = std::vector<std::string>;
  // Newest first.
  EXPECT_EQ(emails(""), (V{"plain@example.com", "under@example.com", "percent@example.com",
                           "grace@example.com", "ada@example.com", "boss@example.com"}));
  // Matches inside a name: "velac" lies within "Lovelace".
  EXPECT_EQ(emails("?search=velac"), V{"ada@example.com"});
  // The encoded space makes the text run from the first name into the last, so the search must see
  // "Grace Hopper" as one string.
  EXPECT_EQ(emails("?search=Grace%20Hop"), V{"grace@example.com"});
  EXPECT_EQ(emails("?search=%25"), V{"percent@example.com"});
  EXPECT_EQ(emails("?search=a_b"), V{"under@example.com"});
  EXPECT_EQ(emails("?filter=unverified"), V{"grace@example.com"});
  EXPECT_EQ(emails("?filter=admins"), V{"boss@example.com"});
  EXPECT_EQ(emails("?filter=inactive"), V{});

  const http_client::Reply page = Admin("GET", "/users?limit=2&offset=1", admin);
  ASSERT_EQ(page.status, 200);
  // The count is the total of matching accounts, 6, not the 2 on the page, so a client can work
  // out how many pages there are.
  EXPECT_EQ(Body(page)["count"].to_number<int64_t>(), 6);
  EXPECT_EQ(emails("?limit=2&offset=1"), (V{"under@example.com", "percent@example.com"}));

  // Values out of range, values that are not numbers, an unknown filter, a search that is not
  // valid UTF-8 (%FF) and a missing id are each refused with the same error, not corrected or
  // ignored.
  for (const std::string bad :
       {"/users?limit=0", "/users?limit=101", "/users?offset=-1", "/users?limit=abc",
        "/users?filter=everyone", "/users?search=%FF", "/user?id=0", "/user?id=x", "/user",
        "/user/trail?id=1&limit=500"}) {
    const http_client::Reply r = Admin("GET", bad, admin);
    EXPECT_EQ(r.status, 400) << bad << " " << r.body;
    EXPECT_EQ(ErrorOf(r), Text("error.err_bad_attribute")) << bad;
  }
  // A well-formed ID that belongs to no account is a different case: 404, for reading and for an
  // action alike.
  const http_client::Reply missing = Admin("GET", "/user?id=999999", admin);
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(ErrorOf(missing), Text("error.err_account_not_found"));
  EXPECT_EQ(Action("activate", 999999, admin).status, 404);
}

// The calls on the user's account run in a fixed order, because the trail compared further down
// must list exactly these steps. An added action or sign-in changes the expected rows.
TEST_F(AdminAPI, ActionsTakeOnlyJSONAndLeaveTheirTrail) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com");
  const uint64_t id = Person("user@example.com", "Una", "User");
  const Headers user = Bearer("user@example.com");
  ASSERT_EQ(Me(user).status, 200);

  // A form post (what a page of another site can send with the cookies) changes nothing.
  for (const std::string type : {"application/x-www-form-urlencoded",
                                 "multipart/form-data; "
                                 "boundary=x",
                                 "text/plain"}) {
    // Each form body carries the real account ID in the shape its content type calls for, so the
    // refusal rests on the content type and not on a missing ID.
    const std::string body = type.starts_with("multipart")
                                 ? "--x\r\nContent-Disposition: form-data; name=\"id\"\r\n\r\n" +
                                       std::to_string(id) + "\r\n--x--\r\n"
                                 : "id=" + std::to_string(id);
    const http_client::Reply r = Admin("POST", "/user/deactivate", admin, body, type);
    EXPECT_EQ(r.status, 415) << type;
    EXPECT_EQ(ErrorOf(r), Text("error.err_json_required"));
  }
  // With the right content type the body itself is judged: cut-off JSON and an ID given as a
  // string both give 400.
  EXPECT_EQ(Admin("POST", "/user/deactivate", admin, "{").status, 400);
  EXPECT_EQ(Admin("POST", "/user/deactivate", admin, R"({"id":"1"})").status, 400);
  // None of the five refused requests has deactivated anyone.
  EXPECT_EQ(Count("norvo_customers WHERE is_active = 0"), 0);

  // Deactivation refuses the live access token at once and ends the sessions.
  const http_client::Reply off = Action("deactivate", id, admin);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(MessageOf(off), Text("admin.account_deactivated"));
  EXPECT_FALSE(Body(off)["user"].at("is_active").as_bool());
  // The token has not expired; the account's state is what refuses it, with 403 here and 401 later
  // when the account is active but the session has ended.
  EXPECT_EQ(Me(user).status, 403);
  EXPECT_EQ(Count("norvo_refresh_tokens t JOIN norvo_sessions s ON s.id = t.session_id WHERE "
                  "s.ended_at IS NULL AND t.customer_id = " +
                  std::to_string(id)),
            0);
  EXPECT_EQ(Action("deactivate", id, admin).status, 200);  // already: no second row

  ASSERT_EQ(Action("activate", id, admin).status, 200);
  // The sessions ended with the deactivation: the old access token stays refused.
  EXPECT_EQ(Me(user).status, 401);
  // A new sign-in is needed, and this is the first of the two sessions that end-sessions finds.
  const Headers again = Bearer("user@example.com");
  EXPECT_EQ(Me(again).status, 200);
  ASSERT_EQ(Action("grant-admin", id, admin).status, 200);
  ASSERT_EQ(Action("revoke-admin", id, admin).status, 200);
  ASSERT_EQ(Action("approve", id, admin).status, 200);
  // Opens the second session; its header is not needed. Without this line the trail would show one
  // session ended instead of two.
  Bearer("user@example.com");
  const http_client::Reply ended = Action("end-sessions", id, admin);
  ASSERT_EQ(ended.status, 200);
  EXPECT_EQ(Body(ended)["user"].at("sessions").to_number<int64_t>(), 0);
  EXPECT_EQ(Me(again).status, 401);  // ending sessions refuses their access tokens at once

  const http_client::Reply trail = Admin("GET", "/user/trail?id=" + std::to_string(id), admin);
  ASSERT_EQ(trail.status, 200) << trail.body;
  json::object t = Body(trail);
  // Six rows for seven successful calls, as the repeated deactivation changed nothing and wrote
  // none.
  EXPECT_EQ(t["count"].to_number<int64_t>(), 6);
  struct Row {
    std::string action, before, after;
  };
  // Newest first, so the reverse of the calls above. The approval still starts from false:
  // granting the role through the route did not approve the account, unlike -grant-admin, which
  // records both.
  const std::vector<Row> want = {
      {"end_sessions", R"({"sessions":2})", R"({"sessions":0})"},
      {"approve", R"({"approved":false})", R"({"approved":true})"},
      {"revoke_admin", R"({"role":"admin"})", R"({"role":"user"})"},
      {"grant_admin", R"({"role":"user"})", R"({"role":"admin"})"},
      {"activate", R"({"is_active":false})", R"({"is_active":true})"},
      {"deactivate", R"({"is_active":true})", R"({"is_active":false})"},
  };
  const json::array& items = t["items"].as_array();
  // Must stop here on a mismatch, since the loop indexes both lists by the size of the expected
  // one.
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(want[i].action);
    const json::object& e = items[i].as_object();
    EXPECT_EQ(e.at("action").as_string(), want[i].action);
    EXPECT_EQ(e.at("actor").as_string(), "boss@example.com");
    // Compared as serialised text, so a change in the members, their order or the type of a value
    // shows.
    EXPECT_EQ(json::serialize(e.at("before")), want[i].before);
    EXPECT_EQ(json::serialize(e.at("after")), want[i].after);
  }

  // An administrator keeps their own role and account.
  const uint64_t boss = IdOf("boss@example.com");
  // Both ways of losing one's own administration are refused with 409, and the count after the
  // loop confirms that the boss still holds the role.
  for (const std::string action : {"revoke-admin", "deactivate"}) {
    const http_client::Reply self = Action(action, boss, admin);
    EXPECT_EQ(self.status, 409) << action;
    EXPECT_EQ(ErrorOf(self), Text("error.err_admin_self"));
  }
  EXPECT_EQ(Admins(), 1);
}

// Two administrators act on each other in parallel, which could leave none if each request checked
// the roles before the other wrote. Each action gets two rounds, and each round must begin with
// two active administrators.
TEST_F(AdminAPI, TwoAdministratorsDemotingEachOtherAtOnceLeaveOne) {
  StartService();
  Headers a = AdminSignedIn("a@example.com");
  Headers b = AdminSignedIn("b@example.com");
  const uint64_t a_id = IdOf("a@example.com"), b_id = IdOf("b@example.com");
  for (const std::string action : {"revoke-admin", "deactivate", "revoke-admin", "deactivate"}) {
    SCOPED_TRACE(action);
    ASSERT_EQ(Admins(), 2);
    http_client::Reply first, second;
    // Each thread writes its own reply and uses its own administrator's headers; the replies are
    // read only after both joins.
    std::thread one([&] { first = Action(action, b_id, a); });
    std::thread two([&] { second = Action(action, a_id, b); });
    one.join();
    two.join();
    EXPECT_EQ(Admins(), 1);
    // One wins; the other finds itself no longer an active administrator.
    EXPECT_EQ((first.status == 200) + (second.status == 200), 1)
        << first.body << " " << second.body;
    // Picks the loser's status. It is 403, the answer to someone who no longer is an
    // administrator, and not the 409 that guards against acting on oneself.
    EXPECT_EQ(first.status == 200 ? second.status : first.status, 403);
    // Back to two for the next round.
    const bool a_won = first.status == 200;
    // The winner undoes the action on the loser: if a won, b's account is restored with a's
    // headers. After a revoked role the loser's old token works again, because the role is read
    // from the account.
    ASSERT_EQ(Action(action == "deactivate" ? "activate" : "grant-admin", a_won ? b_id : a_id,
                     a_won ? a : b)
                  .status,
              200);
    // Deactivation ended the loser's session: it signs in again.
    if (action == "deactivate") (a_won ? b : a) = Bearer(a_won ? "b@example.com" : "a@example.com");
  }
}

// Follows one account from registration to approval with the approval rule on, using a product
// route as the door that stays closed until then.
TEST_F(AdminAPI, ApprovalOnFromTheFirstStart) {
  // Gives the product route something to return, so that the 200 after the approval is a real
  // answer and the 403 before it is due to the account.
  db_.Exec(R"sql(INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name)
                 VALUES (7, 1, 1, 'mug', 'Mug'))sql");
  StartService(/*approval=*/true);
  // The first administrator, made after the tables (so without an approval of its own), reaches
  // the admin routes at once.
  const Headers admin = AdminSignedIn("boss@example.com");
  ASSERT_EQ(Admin("GET", "/users", admin).status, 200);

  // A new account signs up and in, and waits for its approval.
  ASSERT_EQ(Post("/register", R"({"email":"new@example.com","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Nia",)"
                              R"("last_name":"New"})")
                .status,
            201);
  // The token comes from the verification mail, the first of the two messages counted at the end.
  ASSERT_EQ(Post("/complete-registration", R"({"token":")" + MailedToken() + R"("})").status, 201);
  const Headers user = Bearer("new@example.com");
  const std::string product =
      "/api/v1/restricted/product-description/get-product-description?productID=7&"
      "productShopID=1&productLangID=1";
  const http_client::Reply held = Do("GET", product, user);
  EXPECT_EQ(held.status, 403);
  EXPECT_EQ(ErrorOf(held), Text("error.err_approval_pending"));
  const http_client::Reply me = Me(user);  // signed in all the same, and told it waits
  ASSERT_EQ(me.status, 200);
  EXPECT_FALSE(Body(me).at("approved").as_bool());
  // The administrator counts as approved because -grant-admin records an approval along with the
  // role.
  EXPECT_TRUE(Body(Me(admin)).at("approved").as_bool());

  const http_client::Reply waiting = Admin("GET", "/users?filter=awaiting_approval", admin);
  ASSERT_EQ(waiting.status, 200);
  // Named so that the reference to its items, taken on the next line, stays valid.
  const json::object listed = Body(waiting);
  const json::array& items = listed.at("items").as_array();
  // One item: the approved administrator is not in the waiting list.
  ASSERT_EQ(items.size(), 1u) << waiting.body;
  EXPECT_EQ(items[0].at("email").as_string(), "new@example.com");
  const uint64_t id = items[0].at("id").to_number<uint64_t>();

  // An account without an approval row (an older instance's, or a write that failed) waits too.
  db_.Exec("DELETE FROM norvo_account_approvals WHERE customer_id = " + std::to_string(id));
  const http_client::Reply rowless = Do("GET", product, user);
  EXPECT_EQ(rowless.status, 403);
  EXPECT_EQ(ErrorOf(rowless), Text("error.err_approval_pending"));

  ASSERT_EQ(Action("approve", id, admin).status, 200);
  // The token from before the approval is enough; the person does not have to sign in again.
  EXPECT_EQ(Do("GET", product, user).status, 200);
  EXPECT_TRUE(Body(Me(user)).at("approved").as_bool());
  // The person is told once, in their language, with the way to the sign-in page; approving
  // again changes nothing and tells nothing.
  ASSERT_EQ(Action("approve", id, admin).status, 200);
  // Keeps the messages whose sole recipient is the new account, since the server also receives
  // mail for others.
  const auto to_person = [&] {
    std::vector<std::string> out;
    for (const auto& mail : smtp_->Drain()) {
      if (mail.rcpt_to == std::vector<std::string>{"<new@example.com>"}) out.push_back(mail.data);
    }
    return out;
  };
  // Waits for three messages although two are expected for this person, because the remaining one
  // goes to another recipient.
  smtp_->WaitSessions(3);
  const std::vector<std::string> mails = to_person();
  // The size is asserted before mails[1] is read. A third message here would mean that the second
  // approval had sent mail again.
  ASSERT_EQ(mails.size(), 2u);  // the verification, then the approval
  EXPECT_NE(mails[1].find(Text("email.email_account_approved_subject")), std::string::npos);
  EXPECT_NE(mails[1].find("/en/sign-in"), std::string::npos);
}

// The account registers through the API and not through Person, because it needs a pending
// verification with a mailed token.
TEST_F(AdminAPI, ResendingTheVerificationMailReplacesTheLink) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com");
  ASSERT_EQ(Post("/register", R"({"email":"late@example.com","password":"Password123",)"
                              R"("confirm_password":"Password123","first_name":"Lee",)"
                              R"("last_name":"Late"})")
                .status,
            201);
  // Read before the resend, so that the two tokens can be compared and the old one tried.
  const std::string old_token = MailedToken();
  const uint64_t id = IdOf("late@example.com");
  const http_client::Reply sent = Action("resend-verification", id, admin);
  ASSERT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(MessageOf(sent), Text("admin.verification_sent"));
  const std::string new_token = MailedToken();
  ASSERT_FALSE(new_token.empty());
  EXPECT_NE(new_token, old_token);

  // The resend has made the first link useless, even though it was never used.
  EXPECT_EQ(Post("/complete-registration", R"({"token":")" + old_token + R"("})").status, 400);
  // Completing the registration leaves a deactivation in force.
  ASSERT_EQ(Action("deactivate", id, admin).status, 200);
  const http_client::Reply done =
      Post("/complete-registration", R"({"token":")" + new_token + R"("})");
  // The new token completes the registration although the account is inactive: verifying the
  // address and being allowed in are separate matters.
  EXPECT_EQ(done.status, 201);
  EXPECT_EQ(Count("norvo_customers WHERE email = 'late@example.com' AND is_active = 0"), 1);
  // The reply sets an access cookie all the same, but using it gives 403 while the deactivation
  // lasts.
  EXPECT_EQ(Me({{"Cookie", "access_token=" + CookiesOf(done).Value("access_token")}}).status, 403);
  // The address is verified by now, so there is nothing left to resend and the action answers 409.
  const http_client::Reply verified = Action("resend-verification", id, admin);
  EXPECT_EQ(verified.status, 409);
  EXPECT_EQ(ErrorOf(verified), Text("error.err_verification_not_pending"));
  // One row for the mail that was sent; the refused second request leaves none.
  EXPECT_EQ(Count("norvo_admin_audit WHERE action = 'resend_verification'"), 1);
}

// Clearing the translation memory and reloading the catalogue act on no account: each writes
// an audit row that names none, listed newest first in the service's own trail.
TEST_F(AdminAPI, ServiceWideActionsAreAudited) {
  StartService();
  const Headers admin = AdminSignedIn("boss@example.com");
  // Two entries translate into language 2, and one translates from it into language 1. REPEAT
  // builds three distinct 64-character hashes without real texts.
  db_.Exec("INSERT INTO norvo_translation_memory (target_lang_id, source_lang_id, source_hash, "
           "translation, created_at) VALUES (2, 1, REPEAT('a', 64), 'x', NOW(6)), "
           "(2, 1, REPEAT('b', 64), 'y', NOW(6)), (1, 2, REPEAT('c', 64), 'z', NOW(6))");
  ASSERT_EQ(Admin("POST", "/translation-memory/clear", admin, R"({"langID":2})").status, 200);
  ASSERT_EQ(Do("GET", "/api/v1/translations/reload", admin).status, 200);

  const http_client::Reply trail = Admin("GET", "/service-trail", admin);
  ASSERT_EQ(trail.status, 200) << trail.body;
  const json::object body = Body(trail);
  // The table also holds the two rows of -grant-admin, but those name an account and so are left
  // out of this trail.
  EXPECT_EQ(body.at("count").to_number<int64_t>(), 2);
  struct Expected {
    std::string action, before, after;
  };
  // The reload comes first because it ran last. The clearing records how many entries it removed:
  // 2 before, 0 after.
  const Expected expected[] = {
      {"reload_catalogue", "{}", R"({"catalogue":"reloaded"})"},
      {"clear_translation_memory", R"({"langID":2,"entries":2})", R"({"langID":2,"entries":0})"},
  };
  const json::array& items = body.at("items").as_array();
  ASSERT_EQ(items.size(), std::size(expected));
  for (size_t i = 0; i < items.size(); ++i) {
    const json::object& e = items[i].as_object();
    SCOPED_TRACE(expected[i].action);
    EXPECT_EQ(e.at("action").as_string(), expected[i].action);
    EXPECT_EQ(e.at("actor").as_string(), "boss@example.com");
    // The actor is recorded by ID as well as by address, whereas the command line's rows have no
    // actor ID.
    EXPECT_EQ(e.at("actor_id").to_number<uint64_t>(), IdOf("boss@example.com"));
    EXPECT_TRUE(e.at("customer_id").is_null());
    EXPECT_EQ(json::serialize(e.at("before")), expected[i].before);
    EXPECT_EQ(json::serialize(e.at("after")), expected[i].after);
  }
  // Not in any account's trail, and the other language's entry stays.
  const http_client::Reply own =
      Admin("GET", "/user/trail?id=" + std::to_string(IdOf("boss@example.com")), admin);
  EXPECT_EQ(Body(own).at("count").to_number<int64_t>(), 2);  // -grant-admin's two
  // The entry that stays has language 2 as its source, so clearing goes by the target language
  // alone.
  EXPECT_EQ(Count("norvo_translation_memory"), 1);
}

}  // namespace
}  // namespace e2e
