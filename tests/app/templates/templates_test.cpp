/*
 * Renders the verification, password reset and admin notification emails and checks both forms of
 * each, HTML and plain text. The suite loads one set of translations into the shared store, and
 * the tests then only read from it, choosing their texts by language ID. Small helpers wrap each
 * email's data in a layout with a fixed year and shop name, so the output can be compared with
 * stored documents. The other tests look for single fragments: greetings, escaping, link
 * sanitising, the admin link and what appears when a translation is absent.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/templates/emails/emails.hpp"
#include "app/utils/i18n/i18n.hpp"
#include "tests/app/utils/i18n/fixture.hpp"

namespace {

constexpr uint64_t kEnglish = 1;
constexpr uint64_t kPolish = 2;
constexpr uint64_t kTricky = 3;   // texts full of mark-up characters
// Must stay without rows in SetUpTestSuite, or the test of missing translations would find texts
// instead of keys.
constexpr uint64_t kMissing = 4;  // no texts at all
// Fixed, because the year is printed in the footer and the golden files would otherwise go out of
// date.
constexpr int kYear = 2031;
// Holds an & on purpose: the HTML footer has to show it as &amp;.
constexpr const char* kShop = "Shop & Co";

// Fixes the scope and component that the emails' texts are loaded under. The component is also the
// prefix shown for a missing text, as in "email.email_footer".
model::Translation Row(uint64_t lang, std::string key, std::string text) {
  return i18n_test::Row(lang, "Backend", "email", std::move(key), std::move(text));
}

class EmailTemplates : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite. The store it fills is shared by them all, so a
  // test that loaded other rows would change what later ones see.
  static void SetUpTestSuite() {
    // English has the texts of the two user emails and Polish those of the admin one, so a render
    // in the wrong language shows keys instead of words. The tricky language has just three rows;
    // its other texts come out as keys.
    std::vector<model::Translation> rows = {
        Row(kEnglish, "email_verification_title", "Verify your email"),
        Row(kEnglish, "email_greeting", "Hello,"),
        Row(kEnglish, "email_greeting_name", "Hello %s,"),
        Row(kEnglish, "email_verification_message1", "Please confirm your address."),
        Row(kEnglish, "email_verify_button", "Verify Email"),
        Row(kEnglish, "email_or_copy", "Or copy this link:"),
        Row(kEnglish, "email_verification_note", "The link expires in 24 hours."),
        Row(kEnglish, "email_ignore", "If you did not sign up, ignore this email."),
        Row(kEnglish, "email_footer", "Sent by the shop."),
        Row(kEnglish, "email_password_reset_title", "Reset your password"),
        Row(kEnglish, "email_password_reset_message1", "We got a request to reset it."),
        Row(kEnglish, "email_reset_button", "Reset Password"),
        Row(kEnglish, "email_warning_title", "Warning:"),
        Row(kEnglish, "email_password_reset_warning", "The link expires in 1 hour."),
        Row(kEnglish, "email_ignore_reset", "If you did not ask, ignore this email."),
        Row(kPolish, "email_greeting", "Dzień dobry,"),
        Row(kPolish, "email_footer", "Wszelkie prawa zastrzeżone."),
        Row(kPolish, "email_admin_notification_title", "Zarejestrowano nowe konto"),
        Row(kPolish, "email_admin_approval_title", "Nowe konto czeka na zatwierdzenie"),
        Row(kPolish, "email_admin_notification_message", "Ktoś założył konto."),
        Row(kPolish, "email_admin_approval_message", "Ktoś założył konto; czeka."),
        Row(kPolish, "email_admin_details", "Dane konta:"),
        Row(kPolish, "email_admin_name", "Imię i nazwisko:"),
        Row(kPolish, "email_admin_email", "E-mail:"),
        Row(kPolish, "email_admin_notification_action", "Sprawdź konto."),
        Row(kPolish, "email_admin_approval_action", "Zatwierdź konto."),
        Row(kPolish, "email_admin_notification_button", "Otwórz stronę kont"),
        Row(kPolish, "email_admin_approval_button", "Sprawdź konta"),
        Row(kTricky, "email_greeting", "<b>Hi</b> & \"you\" 'all'"),
        Row(kTricky, "email_greeting_name", "<i>%s</i>"),
        Row(kTricky, "email_verification_title", "A<B"),
    };
    ASSERT_TRUE(i18n::TransStore().LoadTranslations(rows));
  }

  // Reads from the source tree, so the working directory doesn't matter. A file that can't be
  // opened fails the test by name and yields an empty string, since a function returning a value
  // can't use ASSERT. The comparison is exact, down to line ends.
  static std::string Golden(const std::string& name) {
    std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/tests/app/templates/golden/" + name);
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  template <class D>
  static layout::EmailLayout<D> Of(uint64_t lang, D data) {
    return {.LangID = lang, .Data = std::move(data), .Year = kYear, .Shop = kShop};
  }
  // An empty name selects the greeting without a name; any other goes into the %s of
  // "email_greeting_name".
  static emails::Rendered Verification(uint64_t lang, std::string url, std::string name = "") {
    return emails::EmailVerificationWrapper(Of(lang, emails::EmailVerificationData{url, name}));
  }
  static emails::Rendered Reset(uint64_t lang, std::string url, std::string name = "") {
    return emails::EmailPasswordResetWrapper(Of(lang, emails::EmailPasswordResetData{url, name}));
  }
  // Takes no language, unlike the two above: the admin rows are loaded for Polish only.
  static emails::Rendered Admin(std::string name, std::string email, std::string base,
                                bool approval = false) {
    return emails::EmailAdminNotificationWrapper(
        Of(kPolish, emails::EmailAdminNotificationData{name, email, base, approval}));
  }
};

TEST_F(EmailTemplates, RenderGoldenDocumentsAndTheirTexts) {
  const emails::Rendered v =
      Verification(kEnglish, "https://shop.test/en/verify-email?token=ab12", "Ann Lee");
  EXPECT_EQ(v.html, Golden("verification.html"));
  EXPECT_EQ(v.text, Golden("verification.txt"));
  // No name here, so the golden files cover both greetings: by name in the verification email,
  // without one in this.
  const emails::Rendered r = Reset(kEnglish, "https://shop.test/en/reset-password?token=cd34");
  EXPECT_EQ(r.html, Golden("password_reset.html"));
  EXPECT_EQ(r.text, Golden("password_reset.txt"));
  // In language 2 (Polish here) for every user.
  const emails::Rendered a = Admin("Ann Lee", "ann@example.test", "https://shop.test", true);
  EXPECT_EQ(a.html, Golden("admin_notification.html"));
  EXPECT_EQ(a.text, Golden("admin_notification.txt"));
}

TEST_F(EmailTemplates, GreetsByNameWhereKnown) {
  struct Case {
    std::string name, verification, reset;
  };
  // The same greeting is a paragraph in the verification email but the heading of the reset email,
  // hence the different tags.
  const Case cases[] = {
      {"", "<p>Hello,</p>", "<h1>Hello,</h1>"},
      {"Ann Lee", "<p>Hello Ann Lee,</p>", "<h1>Hello Ann Lee,</h1>"},
  };
  for (const auto& c : cases) {
    const emails::Rendered v = Verification(kEnglish, "https://s.test/v", c.name);
    const emails::Rendered r = Reset(kEnglish, "https://s.test/r", c.name);
    EXPECT_NE(v.html.find(c.verification), std::string::npos) << c.name;
    EXPECT_NE(r.html.find(c.reset), std::string::npos) << c.name;
    // Cuts off "<p>" (3 characters) and "</p>" (4): "<p>Hello,</p>" has 13, so 13 - 7 = 6 are
    // left, "Hello,".
    const std::string greeting = c.verification.substr(3, c.verification.size() - 7);
    // In plain text the verification greeting is a paragraph of its own after earlier text, while
    // the reset email opens with it.
    EXPECT_NE(v.text.find("\n\n" + greeting + "\n\n"), std::string::npos) << v.text;
    EXPECT_TRUE(r.text.starts_with(greeting + "\n\n")) << r.text;
  }
}

TEST_F(EmailTemplates, EscapesTranslationsAndNames) {
  const std::string v = Verification(kTricky, "https://shop.test/x").html;
  EXPECT_NE(v.find("<title>A&lt;B</title>"), std::string::npos);
  // Quotes are expected as the numeric &#34; and &#39;, so a change to named entities would fail
  // here although browsers show the same.
  EXPECT_NE(v.find("<p>&lt;b&gt;Hi&lt;/b&gt; &amp; &#34;you&#34; &#39;all&#39;</p>"),
            std::string::npos);
  EXPECT_EQ(v.find("<b>Hi"), std::string::npos);
  // The name is put into "<i>%s</i>" and the result is escaped once. Escaping the name beforehand
  // as well would give &amp;lt;script&amp;gt; and fail.
  const std::string named = Verification(kTricky, "https://shop.test/x", "<script>").html;
  EXPECT_NE(named.find("<p>&lt;i&gt;&lt;script&gt;&lt;/i&gt;</p>"), std::string::npos);

  const std::string a = Admin("<script>x</script>", "o'neil&co@x.test", "https://shop.test").html;
  EXPECT_NE(a.find("<strong>Imię i nazwisko:</strong> &lt;script&gt;x&lt;/script&gt;</p>"),
            std::string::npos);
  EXPECT_NE(a.find("<strong>E-mail:</strong> o&#39;neil&amp;co@x.test</p>"), std::string::npos);
  // Searches the whole document, so a raw copy of the name anywhere else would be caught too.
  EXPECT_EQ(a.find("<script>"), std::string::npos);
  EXPECT_NE(a.find("<p>© 2031 Shop &amp; Co. Wszelkie prawa zastrzeżone.</p>"), std::string::npos);
}

TEST_F(EmailTemplates, SanitisesButtonLinksButShowsTheText) {
  struct Case {
    std::string url, href, shown, text;
  };
  // `href` and `shown` are as written in the HTML, escaped; `text` is the plain form, where & and
  // quotes stay as they are. A javascript: link is replaced in the button and in the text, but
  // still shown as given in the link box. In "x/y:z" the colon comes after a slash, so it belongs
  // to the path and names no scheme.
  const Case cases[] = {
      {"javascript:alert(1)", "about:invalid#unsafe-url", "javascript:alert(1)",
       "about:invalid#unsafe-url"},
      {"/en/verify?a=1&b=\"2\"", "/en/verify?a=1&amp;b=&#34;2&#34;",
       "/en/verify?a=1&amp;b=&#34;2&#34;", "/en/verify?a=1&b=\"2\""},
      {"x/y:z", "x/y:z", "x/y:z", "x/y:z"},
  };
  for (const auto& c : cases) {
    for (const auto& doc : {Verification(kEnglish, c.url), Reset(kEnglish, c.url)}) {
      EXPECT_NE(doc.html.find("<a href=\"" + c.href + "\" class=\"button\">"), std::string::npos)
          << c.url;
      EXPECT_NE(doc.html.find("<div class=\"link-container\">" + c.shown + "</div>"),
                std::string::npos)
          << c.url;
      // The text form has the link once, as the button leads to it.
      EXPECT_NE(doc.text.find(": " + c.text + "\n"), std::string::npos) << doc.text;
    }
  }
  // The link is built from the base, so a base with a data: scheme has to be caught after the path
  // was added.
  EXPECT_NE(Admin("n", "e", "data:text/html,x").html.find("href=\"about:invalid#unsafe-url\""),
            std::string::npos);
}

TEST_F(EmailTemplates, NotificationLeadsToTheAccountsOrToThoseAwaitingApproval) {
  struct Case {
    bool approval;
    std::string base, link, title;
  };
  // The path is appended to the base as it stands, which is why a base ending in a slash gives two
  // in the link.
  const Case cases[] = {
      {false, "https://shop.test", "https://shop.test/admin/users", "Zarejestrowano nowe konto"},
      {true, "https://shop.test", "https://shop.test/admin/users?filter=awaiting_approval",
       "Nowe konto czeka na zatwierdzenie"},
      {false, "https://shop.test/", "https://shop.test//admin/users", "Zarejestrowano nowe konto"},
  };
  for (const auto& c : cases) {
    const emails::Rendered a = Admin("Ann", "ann@x.test", c.base, c.approval);
    EXPECT_NE(a.html.find("<a href=\"" + c.link + "\" class=\"button\">"), std::string::npos)
        << c.link;
    EXPECT_NE(a.text.find(": " + c.link + "\n"), std::string::npos) << a.text;
    EXPECT_NE(a.html.find("<title>" + c.title + "</title>"), std::string::npos) << c.link;
    EXPECT_NE(a.html.find("<h1>" + c.title + "</h1>"), std::string::npos) << c.link;
    // The subject is made by a separate function, so this keeps it equal to the title and heading
    // of the email it is sent with.
    EXPECT_EQ(emails::AdminNotificationSubject(kPolish, c.approval), c.title);
    EXPECT_TRUE(a.text.starts_with(c.title + "\n\n")) << a.text;
  }
}

// The keys appear even though English has these texts: the lookup doesn't fall back to another
// language. Year and shop name come from the layout and are unaffected.
TEST_F(EmailTemplates, MissingTranslationsShowTheirKeys) {
  const std::string r = Reset(kMissing, "https://shop.test/r").html;
  EXPECT_NE(r.find("<title>email.email_password_reset_title</title>"), std::string::npos);
  EXPECT_NE(r.find("<h1>email.email_greeting</h1>"), std::string::npos);
  EXPECT_NE(r.find("<p>© 2031 Shop &amp; Co. email.email_footer</p>"), std::string::npos);
}

}  // namespace
