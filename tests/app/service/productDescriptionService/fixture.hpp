#pragma once
// A product description service over a test database holding languages and product texts, and
// a Cloud Translation stand-in that it is configured to call.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/upgrade/upgrade.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"
#include "tests/support/testdb/languages.hpp"
#include "tests/support/testdb/testdb.hpp"

namespace pds_test {

// After testdb::kLanguages (1 en, the default, and 2 pl): 3 de (deleted); product 7 of shop 1
// in English.
inline constexpr std::string_view kFixture = R"sql(
INSERT INTO norvo_language (id, created_at, deleted_at, name, iso_code, lang_code, date_format,
  date_format_short, is_default, active, flag) VALUES
  (3, NOW(6), NOW(6), 'Deutsch', 'de', 'de-de', 'd.m.Y', 'd.m', 0, 1, 'de');
INSERT INTO ps_product_lang (id_product, id_shop, id_lang, description, description_short,
  link_rewrite, meta_description, meta_keywords, meta_title, name, available_now,
  available_later, delivery_in_stock, delivery_out_stock, `usage`) VALUES
  (7, 1, 1, '<p class="lead">Hello <a href="/shop" style="color:red">friend</a></p><!-- note --><img src="m.png" alt="mug"/>',
   '<p>Short</p>', 'mug', 'Meta & more', 'mug, cup', 'Title', 'Salt & Pepper', 'Now', 'Later',
   '1 day', '2 days', '<p>Use<br/>well</p>');
)sql";

class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    db_.Exec(testdb::kLanguages);
    db_.Exec(kFixture);
    // The translation memory and budget tables.
    if (auto upgraded = upgrade::Run(*db_.Pool()); !upgraded) {
      throw std::runtime_error(upgraded.error().What());
    }
    credentials_ = std::filesystem::temp_directory_path() /
                   ("pds-test-" + std::to_string(::getpid()) + ".json");
    stand_in_.WriteCredentials(credentials_);
  }
  void TearDown() override { std::filesystem::remove(credentials_); }

  // What earlier translations left in the translation memory, which would answer instead of the
  // stand-in.
  void ForgetTranslations() const { db_.Exec("DELETE FROM norvo_translation_memory"); }

  config::GoogleTranslateConfig Settings() const {
    return {credentials_.string(), "proj-1", stand_in_.BaseURL()};
  }
  productDescriptionService::ProductDescriptionService& Srv() {
    if (!srv_) {
      auto made = productDescriptionService::NewProductDescriptionService(
          Settings(), db::Database(db_.Pool()),
          langsService::LangService(langs::LangsRepo(db::Database(db_.Pool()))));
      if (!made) throw std::runtime_error(made.error().What());
      srv_.emplace(std::move(*made));
    }
    return *srv_;
  }

  testdb::TestDatabase db_;
  gcloudtest::TranslationStandIn stand_in_;
  std::filesystem::path credentials_;
  std::optional<productDescriptionService::ProductDescriptionService> srv_;
};

}  // namespace pds_test
