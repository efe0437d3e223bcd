/*
 * Renders the three e-mail documents through html::Writer and checks the result, either whole
 * against golden files or by searching for fragments. The suite loads one catalogue into the
 * shared i18n::TransStore() before its first test, and the tests reach it through the language id
 * they pass. The helpers build a fresh writer for each call, run one wrapper and take the finished
 * text, so no output carries over between renders. The language ids pick the situation: complete
 * texts, texts with mark-up characters, or no texts at all.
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
constexpr uint64_t kMissing = 4;  // no texts at all

model::Translation Row(uint64_t lang, std::string key, std::string text) {
  return i18n_test::Row(lang, "Backend", "email", std::move(key), std::move(text));
}

class EmailTemplates : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<model::Translation> rows = {
        Row(kEnglish, "email_verification_title", "Verify your email"),
        Row(kEnglish, "email_greeting", "Hello,"),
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
        Row(kEnglish, "email_admin_notification_title", "New user (en)"),
        Row(kPolish, "email_admin_notification_title", "Nowy użytkownik"),
        Row(kTricky, "email_greeting", "<b>Hi</b> & \"you\" 'all'"),
        Row(kTricky, "email_verification_title", "A<B"),
    };
    // The load replaces whatever the shared store held, so these rows are the whole catalogue for
    // the suite, and a language without rows here has no texts.
    ASSERT_TRUE(i18n::TransStore().LoadTranslations(rows));
  }

  static std::string Golden(const std::string& name) {
    // The path starts from NORVO_SOURCE_DIR, a string the build has to define, so the tests do not
    // depend on the working directory.
    std::ifstream in(std::string(NORVO_SOURCE_DIR) + "/tests/app/templates/golden/" + name);
    // A missing file is reported by name without stopping the test; the comparison then runs
    // against an empty string and fails too.
    EXPECT_TRUE(in) << name;
    std::stringstream ss;
    // Copying the stream buffer keeps all white space, so a golden file has to match to the last
    // newline.
    ss << in.rdbuf();
    return ss.str();
  }

  static std::string Verification(uint64_t lang, std::string url) {
    html::Writer w;
    emails::EmailVerificationWrapper(w, {lang, {std::move(url)}});
    return w.Take();
  }
  static std::string Reset(uint64_t lang, std::string url) {
    html::Writer w;
    emails::EmailPasswordResetWrapper(w, {lang, {std::move(url)}});
    return w.Take();
  }
  static std::string Admin(std::string name, std::string email, std::string base) {
    html::Writer w;
    emails::EmailAdminNotificationWrapper(
        w, {kPolish, {std::move(name), std::move(email), std::move(base)}});
    return w.Take();
  }
};

TEST_F(EmailTemplates, RenderGoldenDocuments) {
  EXPECT_EQ(Verification(kEnglish, "https://shop.test/en/verify-email?token=ab12"),
            Golden("verification.html"));
  EXPECT_EQ(Reset(kEnglish, "https://shop.test/en/reset-password?token=cd34"),
            Golden("password_reset.html"));
  // Titled in language 2 (Polish here) for every user.
  EXPECT_EQ(Admin("Ann Lee", "ann@example.test", "https://shop.test"),
            Golden("admin_notification.html"));
}

TEST_F(EmailTemplates, EscapesTranslationsAndNames) {
  std::string v = Verification(kTricky, "https://shop.test/x");
  EXPECT_NE(v.find("<title>A&lt;B</title>"), std::string::npos);
  // Each character is escaped once: the & of &lt; is not escaped again, while a lone & becomes
  // &amp;. Quotes come out as numeric references.
  EXPECT_NE(v.find("<p>&lt;b&gt;Hi&lt;/b&gt; &amp; &#34;you&#34; &#39;all&#39;</p>"),
            std::string::npos);
  // The searches above would still pass if a raw copy stood elsewhere in the document, so the raw
  // form must be absent as well.
  EXPECT_EQ(v.find("<b>Hi"), std::string::npos);

  std::string a = Admin("<script>x</script>", "o'neil&co@x.test", "https://shop.test");
  EXPECT_NE(a.find("<strong>Name:</strong> &lt;script&gt;x&lt;/script&gt;</p>"), std::string::npos);
  EXPECT_NE(a.find("<strong>Email:</strong> o&#39;neil&amp;co@x.test</p>"), std::string::npos);
  EXPECT_EQ(a.find("<script>"), std::string::npos);
}

TEST_F(EmailTemplates, SanitisesButtonLinksButShowsTheText) {
  struct Case {
    std::string url, href, shown;
  };
  // The link target and the visible text differ only for a refused scheme. In "x/y:z" the colon
  // follows a slash, so "x/y" is no scheme and the link stays as it is.
  const Case cases[] = {
      {"javascript:alert(1)", "about:invalid#unsafe-url", "javascript:alert(1)"},
      {"/en/verify?a=1&b=\"2\"", "/en/verify?a=1&amp;b=&#34;2&#34;",
       "/en/verify?a=1&amp;b=&#34;2&#34;"},
      {"x/y:z", "x/y:z", "x/y:z"},
  };
  for (const auto& c : cases) {
    for (const std::string& doc : {Verification(kEnglish, c.url), Reset(kEnglish, c.url)}) {
      EXPECT_NE(doc.find("<a href=\"" + c.href + "\" class=\"button\">"), std::string::npos)
          << c.url;
      EXPECT_NE(doc.find("<div class=\"link-container\">" + c.shown + "</div>"), std::string::npos)
          << c.url;
    }
  }
  // A refused base replaces the whole link, including the path that would have been added to it.
  EXPECT_NE(Admin("n", "e", "data:text/html,x").find("href=\"about:invalid#unsafe-url\""),
            std::string::npos);
  // The path is appended to the base unchanged, so a base that ends in a slash gives two slashes
  // in a row.
  EXPECT_NE(Admin("n", "e", "https://shop.test/").find("href=\"https://shop.test//admin/users\""),
            std::string::npos);
}

TEST_F(EmailTemplates, MissingTranslationsShowTheirKeys) {
  std::string r = Reset(kMissing, "https://shop.test/r");
  EXPECT_NE(r.find("<title>email.email_password_reset_title</title>"), std::string::npos);
  EXPECT_NE(r.find("<h1>email.email_greeting</h1>"), std::string::npos);
  // Only the translated part of the footer falls back to its key; the fixed text around it stays.
  EXPECT_NE(r.find("<p>© 2025 norvo. email.email_footer</p>"), std::string::npos);
}

}  // namespace
