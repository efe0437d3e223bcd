/*
 * Picks which compressed copy of a file, if any, answers a request. The Accept-Encoding value is
 * split into elements, each with a weight in thousandths, and reduced to a list of codings in
 * order of preference. That list drives a search beside the file: the first copy that can be
 * located and loaded and is no older than the file becomes the body, and the file itself is the
 * fallback.
 */
#include "lib/http/negotiate.hpp"

#include <algorithm>

#include "lib/http/text.hpp"

namespace http::negotiate {
namespace {

// A weight (RFC 9110 12.4.2) in thousandths; a malformed one makes nothing of its element.
std::optional<int> Weight(std::string_view params) {
  int weight = 1000;
  while (!params.empty()) {
    const size_t semi = params.find(';');
    const std::string_view param = text::Trim(params.substr(0, semi));
    params = semi == std::string_view::npos ? std::string_view() : params.substr(semi + 1);
    if (param.size() < 2 || text::Lower(param[0]) != 'q' || param[1] != '=') continue;
    const std::string_view v = param.substr(2);
    if (v.empty() || (v[0] != '0' && v[0] != '1') || (v.size() > 1 && v[1] != '.') ||
        v.size() > 5) {
      return std::nullopt;
    }
    int parsed = (v[0] - '0') * 1000;
    // For 0.85 this adds 8 * 100 and 5 * 10 to 0, giving 850. The length limit above leaves at
    // most three digits, so scale is still 1 at the last one.
    for (size_t i = 2, scale = 100; i < v.size(); ++i, scale /= 10) {
      if (v[i] < '0' || v[i] > '9') return std::nullopt;
      parsed += (v[i] - '0') * static_cast<int>(scale);
    }
    // A value such as 1.5 passes the shape check but adds up to 1500, above the full weight.
    if (parsed > 1000) return std::nullopt;
    weight = parsed;
  }
  return weight;
}

}  // namespace

std::string_view Name(Coding coding) { return coding == Coding::kBrotli ? "br" : "gzip"; }
std::string_view Suffix(Coding coding) { return coding == Coding::kBrotli ? ".br" : ".gz"; }

std::vector<Coding> Accepted(std::string_view accept_encoding) {
  std::optional<int> brotli, gzip, any;
  while (!accept_encoding.empty()) {
    const size_t comma = accept_encoding.find(',');
    const std::string_view element = accept_encoding.substr(0, comma);
    accept_encoding =
        comma == std::string_view::npos ? std::string_view() : accept_encoding.substr(comma + 1);
    const size_t semi = element.find(';');
    const std::string_view name = text::Trim(element.substr(0, semi));
    const std::optional<int> weight =
        Weight(semi == std::string_view::npos ? std::string_view() : element.substr(semi + 1));
    if (!weight) continue;
    if (text::EqualFold(name, "br")) brotli = weight;
    if (text::EqualFold(name, "gzip") || text::EqualFold(name, "x-gzip")) gzip = weight;
    if (name == "*") any = weight;
  }
  // A coding named outright ignores the weight of "*": with "gzip;q=0, *" gzip stays at 0 and
  // brotli gets 1000.
  const int b = brotli.value_or(any.value_or(0));
  const int g = gzip.value_or(any.value_or(0));
  std::vector<Coding> out;
  if (b > 0) out.push_back(Coding::kBrotli);
  // Only a strictly heavier gzip goes in front, so equal weights keep brotli first.
  if (g > 0) out.insert(g > b ? out.begin() : out.end(), Coding::kGzip);
  return out;
}

void AddVary(Ctx& c) {
  const std::string_view vary = c.GetRespHeader("Vary");
  if (vary.empty()) {
    c.Set("Vary", "Accept-Encoding");
  } else if (text::ToLower(vary).find("accept-encoding") == std::string::npos) {
    // Set replaces the field, so the old value is carried into the new one: "Origin" becomes
    // "Origin, Accept-Encoding".
    c.Set("Vary", std::string(vary) + ", Accept-Encoding");
  }
}

void AttachBest(Ctx& c, const std::string& path, const files::File& file, std::chrono::seconds keep,
                const Locate& locate) {
  AddVary(c);
  for (const Coding coding : Accepted(c.Get("Accept-Encoding"))) {
    // The caller's check runs before the copy is loaded; a refusal or a failed load just moves on
    // to the next coding.
    const std::optional<std::string> where = locate(path + std::string(Suffix(coding)));
    const std::optional<files::File> copy = where ? files::Load(*where, keep) : std::nullopt;
    // A copy older than its file was made from an earlier version of it.
    if (copy && copy->modified >= file.modified) {
      c.Set("Content-Encoding", Name(coding));
      files::Attach(*copy, c.response());
      return;
    }
  }
  files::Attach(file, c.response());
}

}  // namespace http::negotiate
