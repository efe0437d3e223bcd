/*
 * Puts the textProvenance queries behind the service. Each method takes a connection pool from
 * db_, runs one query on it and hands the answer back, with a failure of either step turned into a
 * DatabaseError. TextMarks and MarkReviewed check their arguments first, so a refused request
 * never asks for a pool.
 */
#include "app/db/db.hpp"
#include "app/service/productDescriptionService/productDescriptionService.hpp"
#include "app/service/productDescriptionService/translated_fields.hpp"
#include "app/utils/responseErrors/response_errors.hpp"

namespace productDescriptionService {

using db::DatabaseError;

errors::Result<std::vector<textProvenance::FieldState>> ProductDescriptionService::TextProvenance(
    uint64_t productID, uint64_t productShopID, uint64_t productLangID) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  // The braces fill the key in the order product, shop, language. All three are plain uint64_t, so
  // the compiler would not notice a swap.
  auto fields = textProvenance::Fields(**pool, {productID, productShopID, productLangID});
  if (!fields) return errors::Fail(DatabaseError(fields.error()));
  return fields;
}

errors::Result<std::vector<textProvenance::Marks>> ProductDescriptionService::TextMarks(
    uint64_t productShopID, std::span<const uint64_t> productIDs) const {
  // The limit is inclusive: exactly kMaxMarkedProducts ids pass, one more refuses the whole call.
  if (productIDs.size() > kMaxMarkedProducts) return errors::Fail(responseErrors::ErrBadAttribute);
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto marks = textProvenance::MarksOf(**pool, productShopID, productIDs);
  if (!marks) return errors::Fail(DatabaseError(marks.error()));
  return marks;
}

errors::Result<std::vector<textProvenance::Marks>> ProductDescriptionService::NeedingAttention(
    uint64_t productShopID, uint64_t productLangID, uint64_t after, uint64_t limit) const {
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto marks = textProvenance::NeedingAttention(**pool, productShopID, productLangID, after, limit);
  if (!marks) return errors::Fail(DatabaseError(marks.error()));
  return marks;
}

errors::Result<uint64_t> ProductDescriptionService::MarkReviewed(
    uint64_t userID, uint64_t productID, uint64_t productShopID, uint64_t productLangID,
    std::span<const std::string> fields) const {
  // All names are checked before anything is marked, so one unknown name refuses the call and
  // leaves the known ones untouched. An empty list passes and reaches the query as it is.
  for (const std::string& f : fields) {
    if (FindTranslatedField(f) == nullptr) return errors::Fail(responseErrors::ErrBadField);
  }
  auto pool = db_.Pool();
  if (!pool) return errors::Fail(DatabaseError(pool.error()));
  auto marked = textProvenance::MarkReviewed(**pool, {productID, productShopID, productLangID},
                                             userID, fields);
  if (!marked) return errors::Fail(DatabaseError(marked.error()));
  return marked;
}

}  // namespace productDescriptionService
