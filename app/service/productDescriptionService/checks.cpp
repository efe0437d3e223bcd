#include "app/service/productDescriptionService/checks.hpp"

#include <array>
#include <string_view>

#include "app/model/product_description.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/utils/responseErrors/response_errors.hpp"
#include "lib/utf8/utf8.hpp"

namespace productDescriptionService {
namespace {

struct Limit {
  std::string_view field;
  size_t size;
  bool bytes;  // a text column counts bytes; a varchar counts characters
};

// The sizes of the columns of ps_product_lang that a save may write, in table order.
constexpr size_t kTextBytes = 65535;
constexpr std::array<Limit, 8> kLimits{{
    {"description", kTextBytes, true},
    {"description_short", kTextBytes, true},
    {"meta_description", 512, false},
    {"meta_title", 128, false},
    {"name", 128, false},
    {"available_now", 255, false},
    {"available_later", 255, false},
    {"usage", kTextBytes, true},
}};

}  // namespace

size_t XHTMLBytes(const std::map<std::string, std::string>& updates) {
  size_t n = 0;
  for (std::string_view field : model::kXHTMLProductFields) {
    if (auto it = updates.find(std::string(field)); it != updates.end()) n += it->second.size();
  }
  return n;
}

errors::Status CheckUpdates(const std::map<std::string, std::string>& updates,
                            const AllowList* list) {
  for (const Limit& limit : kLimits) {
    auto it = updates.find(std::string(limit.field));
    if (it == updates.end()) continue;
    const size_t size = limit.bytes ? it->second.size() : utf8::Length(it->second);
    if (size > limit.size) {
      return errors::Fail(errors::WithArgs(responseErrors::ErrFieldTooLong, {it->first}));
    }
  }
  // The allow-list's pass also checks that the text is well-formed: one tokenizing per text.
  for (std::string_view field : model::kXHTMLProductFields) {
    auto it = updates.find(std::string(field));
    if (it == updates.end()) continue;
    if (list != nullptr) {
      if (auto allowed = list->Check(it->second); !allowed) return allowed;
    } else if (!isValidXHTML(it->second)) {
      return errors::Fail(responseErrors::ErrInvalidXHTML);
    }
  }
  return {};
}

}  // namespace productDescriptionService
