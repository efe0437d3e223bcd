#pragma once
// The shop's rows a job reads: each product's source texts beside its target texts, and which
// target fields a job writes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/product_description.hpp"
#include "lib/errors/errors.hpp"
#include "lib/sql/sql.hpp"

namespace translationJobs {

struct ProductPair {
  model::ProductDescription source;
  std::optional<model::ProductDescription> target;  // none: no target row yet
};

struct PairQuery {
  uint64_t shopID = 0;
  uint64_t fromLangID = 0;
  uint64_t toLangID = 0;
};

// The source rows of `ids` that exist, with their targets, by product id.
errors::Result<std::vector<ProductPair>> ReadPairs(sql::Querier& db, const PairQuery& q,
                                                   std::span<const uint64_t> ids);
// Up to `limit` source rows of the shop after product `after`, by product id.
errors::Result<std::vector<ProductPair>> ReadPairsAfter(sql::Querier& db, const PairQuery& q,
                                                        uint64_t after, size_t limit);
// Whether the shop has a product text in any language.
errors::Result<bool> ShopHasProducts(sql::Querier& db, uint64_t shopID);
// The eight updatable target texts, the row locked until the transaction ends; nullopt when
// there is no row.
errors::Result<std::optional<model::ProductDescription>> LockTarget(sql::Querier& tx,
                                                                    const PairQuery& q,
                                                                    uint64_t productID);

// True when the target has no row or all eight updatable texts empty (scope "missing").
bool TargetMissing(const std::optional<model::ProductDescription>& target);
// The updatable fields a job writes: all eight (write "all"), or those empty in the target.
std::vector<std::string> FieldsToWrite(const std::optional<model::ProductDescription>& target,
                                       std::string_view write);

// How a request's write mode is stored (write_mode): "outdated" with include_edited as its own
// value, so that the worker reads the whole mode from the one column.
inline constexpr std::string_view kOutdatedEdited = "outdated+edited";
std::string StoredWrite(std::string_view write, bool includeEdited);

// The fields a job writes into this target: FieldsToWrite's, or in mode "outdated" those that
// the provenance shows out of date against the job's source language (reading through `db`).
errors::Result<std::vector<std::string>> JobFields(
    sql::Querier& db, const PairQuery& q, uint64_t productID,
    const std::optional<model::ProductDescription>& target, std::string_view storedWrite);

// The SQL condition "the target row of s has some updatable text", for the scope "missing".
std::string TargetHasTextSQL();

}  // namespace translationJobs
