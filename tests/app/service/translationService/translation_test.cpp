// Field-wise translation and the translation memory, against the real database and the Cloud
// Translation stand-in, and what they count.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/service/translationService/translationService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/metrics/metrics.hpp"
#include "lib/utf8/utf8.hpp"
#include "tests/app/service/productDescriptionService/fixture.hpp"
#include "tests/support/metrics/sample.hpp"

namespace pds_test {
namespace {

using translationService::BudgetMode;

// A translator that marks every text it saw, so that a text from the memory and one sent
// again cannot be told apart only when both are right.
std::string Polish(std::string text) {
  for (auto [from, to] : {std::pair{"Short", "Krótki"},
                          {"Salt", "Sól"},
                          {"Use", "Używaj"},
                          {"Hello", "Witaj"},
                          {"Title", "Tytuł"}}) {
    // The search resumes at the start of the inserted word, so no replacement may contain the word
    // it replaces, or the loop would not end. Words without a pair, such as "Pepper" and "friend",
    // stay English, and the expected texts below rely on that.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
      text.replace(at, std::string_view(from).size(), to);
    }
  }
  return text;
}

class Fields : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    Answer();
    polish_.ID = 2;
    polish_.ISOCode = "pl";
    metrics::Enable();
  }
  void TearDown() override {
    metrics::Enable(false);
    ServiceTest::TearDown();
  }
  const translationService::TranslationService& Translator() { return *Srv().Translator(); }
  // The stand-in answers the request in Polish, then changed by `edit`.
  void Answer(std::function<void(std::string&)> edit = {}) {
    stand_in_.SetTranslator([edit = std::move(edit)](const gcloudtest::TranslateCall& call) {
      std::string text = Polish(call.contents.front());
      if (edit) edit(text);
      return text;
    });
  }
  model::ProductDescription Source() { return Srv().GetProductDescription(0, 7, 1, 1).value(); }
  int64_t Count(const std::string& where) {
    return db_.Pool()
        ->QueryRow("SELECT COUNT(*) FROM norvo_translation_memory WHERE " + where)
        .value()[0]
        .Int64();
  }

  // This process's count of translated `fields` or `characters` by caller and origin.
  static double Counted(const std::string& what, const std::string& caller,
                        const std::string& from) {
    // Builds a series name such as translation_fields_total{caller="job",from="cloud"}. The
    // counters belong to the process and are not reset between tests, so the tests compare with a
    // value read beforehand.
    return metricstest::Value(metrics::Scrape(), "translation_" + what + "_total{caller=\"" +
                                                     caller + "\",from=\"" + from + "\"}");
  }

  model::Language polish_;
};

TEST_F(Fields, OnlyTheChosenFieldsAreSentAndCounted) {
  const std::vector<std::string> fields{"usage", "name", "usage"};
  auto estimate = Translator().EstimateFields(Source(), fields, polish_);
  ASSERT_TRUE(estimate) << estimate.error().What();
  const double fields_before = Counted("fields", "job", "cloud");
  const double characters_before = Counted("characters", "job", "cloud");
  const double memory_before = Counted("fields", "job", "memory");

  auto done = Translator().TranslateFields(Source(), fields, polish_, BudgetMode::Job);
  ASSERT_TRUE(done) << done.error().What();
  const auto calls = stand_in_.TranslateCalls();
  ASSERT_EQ(calls.size(), 1u);
  const std::string sent =
      "\n<translation_of_product_name>Salt &amp; Pepper</translation_of_product_name>\n"
      "\n<translation_of_product_usage><p>Use<br></br>well</p></translation_of_product_usage>\n";
  EXPECT_EQ(calls[0].contents.at(0), sent);
  EXPECT_EQ(done->texts, (std::map<std::string, std::string>{
                             {"name", "Sól & Pepper"}, {"usage", "<p>Używaj<br />well</p>"}}));
  EXPECT_EQ(done->charactersSent, utf8::Length(sent));
  EXPECT_EQ(done->charactersFromMemory, 0u);
  EXPECT_EQ(estimate->characters, done->charactersSent);
  EXPECT_EQ(estimate->charactersFromMemory, 0u);
  // A job's call: two fields sent, none from the memory.
  EXPECT_EQ(Counted("fields", "job", "cloud"), fields_before + 2);
  EXPECT_EQ(Counted("characters", "job", "cloud"),
            characters_before + static_cast<double>(utf8::Length(sent)));
  EXPECT_EQ(Counted("fields", "job", "memory"), memory_before);

  // The characters are in the shared day's count.
  EXPECT_EQ((*db_.Pool()->QueryRow("SELECT day_chars FROM norvo_translation_budget"))[0].Int64(),
            static_cast<int64_t>(utf8::Length(sent)));

  const std::vector<std::string> unknown{"name", "link_rewrite"};
  auto refused = Translator().TranslateFields(Source(), unknown, polish_, BudgetMode::Single);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(errors::Is(refused.error(), responseErrors::ErrBadField));
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);
}

TEST_F(Fields, ASecondIdenticalTranslationSendsNothingAndGivesTheSameTexts) {
  const double sent_before = Counted("fields", "single", "cloud");
  const double characters_before = Counted("characters", "single", "cloud");
  const double memory_before = Counted("fields", "single", "memory");
  const double memory_characters_before = Counted("characters", "single", "memory");
  auto first = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(first) << first.error().What();
  ASSERT_EQ(stand_in_.TranslateCalls().size(), 1u);
  // Kept as the yardstick for the rest of the test: the second translation must take exactly this
  // many characters from the memory, and so must the estimate.
  const uint64_t sent = utf8::Length(stand_in_.TranslateCalls()[0].contents.at(0));
  EXPECT_EQ(Counted("fields", "single", "cloud"), sent_before + 8);
  EXPECT_EQ(Counted("characters", "single", "cloud"),
            characters_before + static_cast<double>(sent));
  EXPECT_EQ(Counted("fields", "single", "memory"), memory_before);

  auto second = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(second) << second.error().What();
  // Compares the whole product description, so a text from the memory must be rebuilt to the same
  // result as a fresh reply, attributes and escapes included.
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 1u);
  // All eight from the memory, as many characters as the first sent; nothing more sent.
  EXPECT_EQ(Counted("fields", "single", "memory"), memory_before + 8);
  EXPECT_EQ(Counted("characters", "single", "memory"),
            memory_characters_before + static_cast<double>(sent));
  EXPECT_EQ(Counted("fields", "single", "cloud"), sent_before + 8);

  const std::vector<std::string> all(model::kUpdatableProductFields.begin(),
                                     model::kUpdatableProductFields.end());
  auto estimate = Translator().EstimateFields(Source(), all, polish_);
  ASSERT_TRUE(estimate);
  EXPECT_EQ(estimate->characters, 0u);
  // Equal to the full length of the first request, so what the memory saves is measured like what
  // is sent, wrappers included.
  EXPECT_EQ(estimate->charactersFromMemory, sent);

  // Another product with the same name takes it from the memory, rebuilt against its own text.
  db_.Exec(
      "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name, description) "
      "VALUES "
      "(8, 1, 1, 'salt', 'Salt & Pepper', '<p class=\"x\">Short</p>')");
  auto other = Srv().TranslateProductDescription(0, 8, 1, 1, 2);
  ASSERT_TRUE(other) << other.error().What();
  EXPECT_EQ(other->Name, "Sól & Pepper");
  EXPECT_EQ(other->Description, "<p class=\"x\">Krótki</p>");  // "<p>Short</p>" of product 7
  ASSERT_EQ(stand_in_.TranslateCalls().size(), 2u);
  // A second call did go out for product 8, but the name is not in it, which shows that the memory
  // is consulted field by field and not for the product as a whole.
  EXPECT_EQ(stand_in_.TranslateCalls()[1].contents.at(0).find("Salt"), std::string::npos);

  // Into another language the memory holds nothing yet.
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 1));
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 3u);
}

TEST_F(Fields, AnEntryThatFailsTheStructuralCheckIsSentAgain) {
  // Fills the memory with good entries and gives the result that the repaired translation must
  // match.
  auto first = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(first) << first.error().What();
  // The entry of "<p>Short</p>" (the short description) with an element it lacks, and one of
  // "Title" that is not even well-formed.
  db_.Exec(
      "UPDATE norvo_translation_memory SET translation = '<p><b>Zepsute</b></p>' "
      "WHERE source_hash = SHA2('<p>Short</p>', 256);"
      "UPDATE norvo_translation_memory SET translation = '<i>Tytuł' "
      "WHERE source_hash = SHA2('Title', 256);");

  auto second = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_TRUE(second) << second.error().What();
  EXPECT_EQ(*second, *first);
  const auto calls = stand_in_.TranslateCalls();
  ASSERT_EQ(calls.size(), 2u);
  // Only the two damaged fields are sent. The other six pass the check and still come from the
  // memory, so a bad entry costs no more than its own text.
  EXPECT_EQ(calls[1].contents.at(0),
            "\n<translation_of_product_short_description><p>Short</p>"
            "</translation_of_product_short_description>\n"
            "\n<translation_of_product_meta_title>Title</translation_of_product_meta_title>\n");
  // The good answers replace the broken entries.
  EXPECT_EQ(Count("translation = '<p>Krótki</p>' OR translation = 'Tytuł'"), 2);
}

TEST_F(Fields, ClearingALanguagesMemoryLeavesTheOthers) {
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 2));
  // The same source into a second target language makes a second call and eight entries of its
  // own, which the clearing below must leave alone.
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 1));
  EXPECT_EQ(Count("target_lang_id = 2"), 8);  // the eight texts differ

  auto cleared = Translator().ClearMemory(2);
  ASSERT_TRUE(cleared) << cleared.error().What();
  // The result is the number of entries removed, here one for each translated field.
  EXPECT_EQ(*cleared, 8u);
  EXPECT_EQ(Count("target_lang_id = 2"), 0);
  EXPECT_EQ(Count("target_lang_id = 1"), 8);

  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 2));
  // Two calls filled the memory, and the third shows that the cleared language has to be sent
  // again.
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 3u);
}

// A wrapper inside a field stands for nothing: a description holding the name's wrapper is
// refused before anything is sent, and a reply that nests one is refused whole, so neither puts a
// name into the memory that another product (of another shop) with the same source name takes.
TEST_F(Fields, WrappersInsideAFieldPoisonNoOtherProduct) {
  db_.Exec(
      "INSERT INTO ps_product_lang (id_product, id_shop, id_lang, link_rewrite, name, description) "
      "VALUES (20, 2, 1, 'bait', 'Salt & Pepper', '<p>Short</p><translation_of_product_name>"
      "Poison</translation_of_product_name>'), (21, 1, 1, 'victim', 'Salt & Pepper', '<p>x</p>')");
  auto bait = Srv().TranslateProductDescription(0, 20, 2, 1, 2);
  ASSERT_FALSE(bait);
  EXPECT_TRUE(errors::Is(bait.error(), responseErrors::ErrAIBadOutput)) << bait.error().What();
  EXPECT_TRUE(stand_in_.TranslateCalls().empty());

  // A reply whose description part carries a name wrapper of its own.
  Answer([](std::string& text) {
    text.insert(text.find("</translation_of_product_description>"),
                "<translation_of_product_name>Poison</translation_of_product_name>");
  });
  auto nested = Srv().TranslateProductDescription(0, 21, 1, 1, 2);
  ASSERT_FALSE(nested);
  EXPECT_TRUE(errors::Is(nested.error(), responseErrors::ErrAIBadOutput));
  EXPECT_EQ(Count("translation LIKE '%Poison%'"), 0);

  Answer();
  auto victim = Srv().TranslateProductDescription(0, 21, 1, 1, 2);
  ASSERT_TRUE(victim) << victim.error().What();
  EXPECT_EQ(victim->Name, "Sól & Pepper");
  EXPECT_EQ(Count("translation LIKE '%Poison%'"), 0);
}

// A reply that breaks one field's structure: the others are kept, the translation fails. (A
// reply that is not well-formed as a whole cannot be cut into fields and keeps nothing.)
TEST_F(Fields, ABrokenFieldFailsTheTranslationButTheOthersAreRemembered) {
  Answer([](std::string& text) { text.replace(text.find("<p>Krótki</p>"), 14, "<b>Krótki</b>"); });
  auto broken = Srv().TranslateProductDescription(0, 7, 1, 1, 2);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(errors::Is(broken.error(), responseErrors::ErrAIBadOutput));
  EXPECT_EQ(Count("target_lang_id = 2"), 7);

  Answer();
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 2));
  EXPECT_EQ(stand_in_.TranslateCalls().back().contents.at(0),
            "\n<translation_of_product_short_description><p>Short</p>"
            "</translation_of_product_short_description>\n");
}

// Failed calls are counted by reason, and what they would have sent is not counted as sent.
TEST_F(Fields, FailedCallsAreCountedByReason) {
  const auto failures = [](const char* reason) {
    return metricstest::Value(metrics::Scrape(), std::string("translation_call_failures_total{"
                                                             "reason=\"") +
                                                     reason + "\"}");
  };
  const std::vector<std::string> name{"name"};
  const double sent_before = Counted("fields", "single", "cloud");
  // A day already under way: the failed calls give back what they reserved, and no more.
  const std::vector<std::string> usage{"usage"};
  ASSERT_TRUE(Translator().TranslateFields(Source(), usage, polish_, BudgetMode::Single));
  const auto day_chars = [&] {
    return (*db_.Pool()->QueryRow("SELECT day_chars FROM norvo_translation_budget"))[0].Int64();
  };
  const int64_t day = day_chars();
  ASSERT_GT(day, 0);
  for (const int status : {503, 429}) {
    stand_in_.SetFaults([status](const gcloudtest::TranslateCall&, size_t) {
      return gcloudtest::Fault{.status = status};
    });
    const char* reason = status >= 500 ? "5xx" : "4xx";
    const double before = failures(reason);
    EXPECT_FALSE(Translator().TranslateFields(Source(), name, polish_, BudgetMode::Single));
    EXPECT_EQ(failures(reason), before + 1) << status;
  }

  // Nothing listens at port 1: the token is fetched from the stand-in, the call gets no connection.
  auto unreachable = translationService::NewTranslationService(
      {credentials_.string(), "proj-1", "http://127.0.0.1:1"}, {}, db::Database(db_.Pool()));
  ASSERT_TRUE(unreachable) << unreachable.error().What();
  const double network_before = failures("network");
  EXPECT_FALSE((*unreachable)->TranslateFields(Source(), name, polish_, BudgetMode::Single));
  EXPECT_EQ(failures("network"), network_before + 1);
  EXPECT_EQ(Counted("fields", "single", "cloud"), sent_before + 1);
  EXPECT_EQ(day_chars(), day);
}

// The memory is kept by source language too: the same text from another language is sent again
// and remembered beside the first.
TEST_F(Fields, TheSameTextFromTwoSourceLanguagesIsTwoEntries) {
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 1, 2));
  ASSERT_EQ(stand_in_.TranslateCalls().size(), 1u);
  const int64_t entries = Count("target_lang_id = 2");
  ASSERT_GT(entries, 0);
  // Product 7's texts, word for word, as its Polish row: Polish into Polish.
  db_.Exec(
      "INSERT INTO ps_product_lang SELECT id_product, id_shop, 2, description, description_short, "
      "link_rewrite, meta_description, meta_keywords, meta_title, name, available_now, "
      "available_later, delivery_in_stock, delivery_out_stock, `usage` FROM ps_product_lang "
      "WHERE id_product = 7 AND id_lang = 1");
  ASSERT_TRUE(Srv().TranslateProductDescription(0, 7, 1, 2, 2));
  EXPECT_EQ(stand_in_.TranslateCalls().size(), 2u);
  EXPECT_EQ(Count("target_lang_id = 2 AND source_lang_id = 1"), entries);
  EXPECT_EQ(Count("target_lang_id = 2 AND source_lang_id = 2"), entries);
}

}  // namespace
}  // namespace pds_test
