// Where each product text came from, what is out of date and what is reviewed, end to end: the
// real binary, the real database and the Cloud Translation stand-in (which turns "Cat" into
// "Kot").

#include <gtest/gtest.h>

#include <thread>

#include "tests/e2e/translation_jobs_fixture.hpp"

namespace e2e {
namespace {

constexpr std::string_view kPD = "/api/v1/restricted/product-description";

class TextProvenance : public TranslationJobsFixture {
 protected:
  http_client::Reply PD(const std::string& method, const std::string& path, const Headers& auth,
                        const std::string& body = {}) {
    Headers headers = auth;
    if (!body.empty()) headers.emplace_back("Content-Type", "application/json");
    return Do(method, std::string(kPD) + path, headers, body);
  }
  // A save of product n's texts in a language, with the query's additions.
  int Save(const Headers& auth, int n, int lang, const boost::json::object& texts,
           const std::string& extra = {}) {
    const auto r = PD("POST",
                      fmt::format("/save-product-description?productID={}&productShopID=1&"
                                  "productLangID={}{}",
                                  n, lang, extra),
                      auth, boost::json::serialize(texts));
    EXPECT_EQ(r.status, 200) << r.body;
    return r.status;
  }
  // Field -> its provenance and state.
  std::map<std::string, boost::json::object> Fields(const Headers& auth, int n, int lang) {
    const auto r =
        PD("GET",
           fmt::format("/text-provenance?productID={}&productShopID=1&productLangID={}", n, lang),
           auth);
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::string, boost::json::object> out;
    if (r.status != 200) return out;
    const boost::json::object body = Object(r);
    for (const auto& f : body.at("items").as_array()) {
      out[std::string(f.at("field").as_string())] = f.as_object();
    }
    return out;
  }
  // (product, language) -> its marks.
  std::map<std::pair<int64_t, int64_t>, boost::json::object> Marks(const Headers& auth,
                                                                   const std::string& path) {
    const auto r = PD("GET", path, auth);
    EXPECT_EQ(r.status, 200) << r.body;
    std::map<std::pair<int64_t, int64_t>, boost::json::object> out;
    if (r.status != 200) return out;
    const boost::json::object body = Object(r);
    for (const auto& m : body.at("items").as_array()) {
      out[{m.at("id_product").as_int64(), m.at("id_lang").as_int64()}] = m.as_object();
    }
    return out;
  }
  static std::string State(const boost::json::object& f) {
    return std::string(f.at("state").as_string());
  }
  static std::string Origin(const boost::json::object& f) {
    return f.at("origin").is_null() ? "" : std::string(f.at("origin").as_string());
  }
  // Rows whose recorded text hash is not the field's text now: the provenance and the texts
  // disagree (every write path records in the text's own transaction).
  int64_t Disagreeing() {
    std::string cases;
    for (const auto& [column, unused] : SourceTexts(0)) {
      cases += fmt::format(" WHEN '{0}' THEN t.`{0}`", column);
    }
    auto row = db_.Pool()->QueryRow(
        "SELECT COUNT(*) FROM norvo_text_provenance p LEFT JOIN ps_product_lang t ON "
        "t.id_product = p.id_product AND t.id_shop = p.id_shop AND t.id_lang = p.id_lang "
        "WHERE BINARY p.text_hash <> BINARY SHA2(COALESCE(CASE p.field" +
        cases + " END, ''), 256)");
    EXPECT_TRUE(row.has_value()) << (row ? "" : row.error().What());
    return row ? (*row)[0].Int64() : -1;
  }
};

TEST_F(TextProvenance, SourceEditMakesTheJobsTextOutOfDateAndAnOutdatedJobSendsOnlyThat) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  const Headers admin = SignIn("admin@shop.test", true);
  const uint64_t id = StartJob(editor, Request(2, "list", "1,2,3"));
  ASSERT_TRUE(WaitState(editor, id, "finished"));

  auto fields = Fields(editor, 1, 2);
  ASSERT_EQ(fields.size(), 8u);
  for (const auto& [name, f] : fields) {
    EXPECT_EQ(State(f), "up_to_date") << name;
    EXPECT_EQ(Origin(f), "job") << name;
    EXPECT_EQ(f.at("job_id").to_number<uint64_t>(), id) << name;
    EXPECT_EQ(f.at("source_lang_id").as_int64(), 1) << name;
    EXPECT_TRUE(f.at("machine_unreviewed").as_bool()) << name;
  }
  // The English texts nobody recorded count as people's and up to date; a product without a
  // Polish row is missing there.
  auto marks = Marks(editor, "/text-marks?productShopID=1&productIDs=1,4");
  EXPECT_EQ((marks[{1, 2}].at("up_to_date").as_int64()), 8);
  EXPECT_EQ((marks[{1, 2}].at("unreviewed").as_int64()), 8);
  EXPECT_EQ((marks[{1, 1}].at("up_to_date").as_int64()), 8);
  EXPECT_EQ((marks[{1, 1}].at("unreviewed").as_int64()), 0);
  EXPECT_FALSE(marks.contains({4, 2}));
  for (const std::string& bad : std::vector<std::string>{
           "/text-marks?productShopID=1&productIDs=1,x", "/text-marks?productIDs=1",
           "/text-marks?productShopID=1&productIDs=" + Range(1, 201),
           "/needing-attention?productShopID=1&productLangID=2&limit=0",
           "/text-provenance?productID=1&productShopID=1"}) {
    EXPECT_EQ(PD("GET", bad, editor).status, 400) << bad;
  }
  EXPECT_EQ((marks[{4, 1}].at("up_to_date").as_int64()), 8);

  // The English description is edited in the editor, the English name and title too; a person
  // edits the Polish name in the editor and the shop changes the Polish title in its own table.
  ASSERT_EQ(Save(editor, 1, 1,
                 {{"description", "<p>Cat 1. sleeps at night</p>"},
                  {"name", "Cat 1. the great"},
                  {"meta_title", "Title Cat 1. new"}}),
            200);
  ASSERT_EQ(Save(editor, 1, 2, {{"name", "Kot pierwszy"}}), 200);
  db_.Exec(
      "UPDATE ps_product_lang SET meta_title = 'Tytuł sklepu' WHERE id_product = 1 AND "
      "id_lang = 2");

  fields = Fields(editor, 1, 2);
  EXPECT_EQ(State(fields["description"]), "out_of_date");
  EXPECT_EQ(Origin(fields["description"]), "job");
  EXPECT_EQ(State(fields["name"]), "out_of_date");
  EXPECT_EQ(Origin(fields["name"]), "person");
  EXPECT_FALSE(fields["name"].at("machine_unreviewed").as_bool());
  EXPECT_EQ(Origin(fields["meta_title"]), "person");
  EXPECT_TRUE(fields["meta_title"].at("edited_outside").as_bool());
  EXPECT_EQ(State(fields["meta_title"]), "out_of_date");
  EXPECT_EQ(State(fields["usage"]), "up_to_date");
  marks = Marks(editor, "/text-marks?productShopID=1&productIDs=1");
  EXPECT_EQ((marks[{1, 2}].at("out_of_date").as_int64()), 3);
  EXPECT_EQ((marks[{1, 2}].at("up_to_date").as_int64()), 5);
  EXPECT_EQ((marks[{1, 2}].at("unreviewed").as_int64()), 6);

  // A non-administrator may not overwrite people's edits; the editor's outdated job sends the
  // description alone and leaves the name and title people wrote.
  EXPECT_EQ(Jobs("POST", "/start", editor,
                 R"({"shopID":1,"fromLangID":1,"toLangID":2,"scope":"list","productIDs":[1],)"
                 R"("write":"outdated","include_edited":true})")
                .status,
            403);
  const size_t calls = stand_in_.TranslateCalls().size();
  const uint64_t outdated = StartJob(editor, Request(2, "list", "1", "outdated"));
  ASSERT_TRUE(WaitState(editor, outdated, "finished"));
  ASSERT_EQ(stand_in_.TranslateCalls().size(), calls + 1);
  const std::string sent = stand_in_.TranslateCalls().back().contents.front();
  EXPECT_NE(sent.find("translation_of_product_description>"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("translation_of_product_name"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("translation_of_product_meta_title"), std::string::npos) << sent;
  auto texts = Texts(1, 2);
  EXPECT_EQ(texts["description"], "<p>Kot 1. sleeps at night</p>");
  EXPECT_EQ(texts["name"], "Kot pierwszy");
  EXPECT_EQ(texts["meta_title"], "Tytuł sklepu");
  fields = Fields(editor, 1, 2);
  EXPECT_EQ(State(fields["description"]), "up_to_date");
  EXPECT_EQ(fields["description"].at("job_id").to_number<uint64_t>(), outdated);

  // An administrator's include_edited rewrites the people's out-of-date texts too.
  const uint64_t edited =
      StartJob(admin, R"({"shopID":1,"fromLangID":1,"toLangID":2,"scope":"list","productIDs":[1],)"
                      R"("write":"outdated","include_edited":true})");
  ASSERT_TRUE(WaitState(admin, edited, "finished"));
  EXPECT_TRUE(Job(admin, edited).at("include_edited").as_bool());
  EXPECT_EQ(Job(admin, edited).at("write").as_string(), "outdated");
  texts = Texts(1, 2);
  EXPECT_EQ(texts["name"], "Kot 1. the great");
  EXPECT_EQ(texts["meta_title"], "Title Kot 1. new");
  for (const auto& [name, f] : Fields(editor, 1, 2)) EXPECT_EQ(State(f), "up_to_date") << name;
  EXPECT_EQ(Disagreeing(), 0);
}

TEST_F(TextProvenance, PreviewedTranslationIsMachineWrittenUntilSavedOrMarkedReviewed) {
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  const auto translated = PD("GET",
                             "/translate-product-description?productID=4&productShopID=1&"
                             "productFromLangID=1&productToLangID=2",
                             editor);
  ASSERT_EQ(translated.status, 200) << translated.body;
  const auto reply = Object(translated);
  // The description and short description as the service translated them; the name previewed
  // but changed before the save; the title claimed as previewed but never translated so.
  boost::json::object texts{{"description", reply.at("description")},
                            {"description_short", reply.at("description_short")},
                            {"name", "Kot poprawiony"},
                            {"meta_title", "Tytuł z głowy"},
                            {"usage", reply.at("usage")}};
  EXPECT_EQ(PD("POST",
               "/save-product-description?productID=4&productShopID=1&productLangID=2&"
               "previewedFields=description,nope&previewedFromLangID=1",
               editor, boost::json::serialize(texts))
                .status,
            400);
  EXPECT_EQ(PD("POST",
               "/save-product-description?productID=4&productShopID=1&productLangID=2&"
               "previewedFields=description",
               editor, boost::json::serialize(texts))
                .status,
            400);
  ASSERT_EQ(Save(editor, 4, 2, texts,
                 "&previewedFields=description,description_short,name,meta_title&"
                 "previewedFromLangID=1"),
            200);
  auto fields = Fields(editor, 4, 2);
  EXPECT_EQ(Origin(fields["description"]), "machine");
  EXPECT_TRUE(fields["description"].at("machine_unreviewed").as_bool());
  EXPECT_EQ(Origin(fields["description_short"]), "machine");
  EXPECT_EQ(Origin(fields["name"]), "person");
  EXPECT_EQ(Origin(fields["meta_title"]), "person");
  // Not named as previewed: a person's, although the text is the machine's.
  EXPECT_EQ(Origin(fields["usage"]), "person");
  EXPECT_FALSE(fields["usage"].at("machine_unreviewed").as_bool());
  EXPECT_EQ(State(fields["meta_description"]), "missing");
  auto attention = Marks(editor, "/needing-attention?productShopID=1&productLangID=2");
  ASSERT_TRUE(attention.contains({4, 2}));
  EXPECT_EQ((attention[{4, 2}].at("unreviewed").as_int64()), 2);

  // Saving the machine's text unchanged is a person reading it: reviewed, still the machine's.
  ASSERT_EQ(Save(editor, 4, 2, {{"description_short", reply.at("description_short")}}), 200);
  fields = Fields(editor, 4, 2);
  EXPECT_EQ(Origin(fields["description_short"]), "machine");
  EXPECT_FALSE(fields["description_short"].at("machine_unreviewed").as_bool());
  EXPECT_FALSE(fields["description_short"].at("reviewed_by").is_null());

  const std::string mark = "/mark-reviewed?productID=4&productShopID=1&productLangID=2";
  EXPECT_EQ(PD("POST", mark, editor, R"({"fields":["bogus"]})").status, 400);
  EXPECT_EQ(PD("POST", mark, editor, R"({"fields":"description"})").status, 400);
  EXPECT_EQ(PD("POST", mark, {}, "").status, 401);
  const auto marked = PD("POST", mark, editor, R"({"fields":["description"]})");
  ASSERT_EQ(marked.status, 200) << marked.body;
  EXPECT_EQ(Object(marked).at("marked").as_int64(), 1);
  EXPECT_EQ(Object(marked).at("message").as_string(),
            Shipped("en", "product_description.marked_reviewed"));
  fields = Fields(editor, 4, 2);
  EXPECT_FALSE(fields["description"].at("machine_unreviewed").as_bool());
  EXPECT_EQ(Origin(fields["description"]), "machine");
  EXPECT_TRUE(Marks(editor, "/needing-attention?productShopID=1&productLangID=2").empty());

  // The whole product at once, after a job wrote product 5.
  const uint64_t id = StartJob(editor, Request(2, "list", "5"));
  ASSERT_TRUE(WaitState(editor, id, "finished"));
  const auto all = PD("POST", "/mark-reviewed?productID=5&productShopID=1&productLangID=2", editor);
  ASSERT_EQ(all.status, 200) << all.body;
  EXPECT_EQ(Object(all).at("marked").as_int64(), 8);
  for (const auto& [name, f] : Fields(editor, 5, 2)) {
    EXPECT_FALSE(f.at("machine_unreviewed").as_bool()) << name;
  }
  EXPECT_EQ(Disagreeing(), 0);
}

// Editors saving while a job writes the same products: whatever order the transactions commit
// in, every recorded hash is the text's, and a field holds the job's text exactly when its
// provenance says the job wrote it.
TEST_F(TextProvenance, ConcurrentSavesAndAJobKeepTheProvenanceWithTheTexts) {
  struct Case {
    std::string write;
    std::vector<std::string> saved;  // the fields the editors write meanwhile
  };
  const Case cases[] = {
      {"all", {"name", "description"}},
      {"empty", {"name"}},
      {"all", {"meta_title", "usage", "available_now"}},
  };
  Start(JobEnv());
  const Headers editor = SignIn("editor@shop.test");
  const Headers admin = SignIn("admin@shop.test", true);
  delay_ms_ = 20;
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.write);
    ++round;
    db_.Exec("DELETE FROM ps_product_lang WHERE id_lang = 2; DELETE FROM norvo_text_provenance");
    const uint64_t id = StartJob(admin, Request(2, "list", Range(1, 20), c.write));
    // The editors keep saving until the job has ended, so that saves fall before, between and
    // after its writes.
    std::atomic<bool> ended{false};
    std::vector<std::thread> editors;
    for (int e = 0; e < 3; ++e) {
      editors.emplace_back([&, e] {
        while (!ended) {
          for (int n = 1 + e; n <= 20; n += 3) {
            boost::json::object texts;
            for (const std::string& f : c.saved) {
              texts[f] = fmt::format("ręcznie {} {}", round, n);
            }
            (void)PD("POST",
                     fmt::format("/save-product-description?productID={}&productShopID=1&"
                                 "productLangID=2",
                                 n),
                     editor, boost::json::serialize(texts));
          }
        }
      });
    }
    const bool finished = WaitState(admin, id, "finished");
    ended = true;
    for (std::thread& t : editors) t.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(Disagreeing(), 0);
    for (int n = 1; n <= 20; ++n) {
      const auto texts = Texts(n, 2);
      for (const auto& [name, f] : Fields(editor, n, 2)) {
        if (State(f) == "missing") continue;
        const bool byJob = texts.at(name).find("Kot") != std::string::npos;
        EXPECT_EQ(Origin(f), byJob ? "job" : "person") << n << " " << name;
        EXPECT_FALSE(f.at("edited_outside").as_bool()) << n << " " << name;
        if (byJob) {
          EXPECT_EQ(f.at("job_id").to_number<uint64_t>(), id) << n << " " << name;
        }
      }
    }
  }
}

}  // namespace
}  // namespace e2e
