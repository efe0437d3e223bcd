// Families, their series, and the scrape that sums every thread's cells.

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "lib/metrics/cells.hpp"
#include "lib/metrics/metrics.hpp"

namespace metrics {
namespace {

enum class Type { kCounter, kGauge, kHistogram };

std::string_view TypeName(Type t) {
  switch (t) {
    case Type::kCounter: return "counter";
    case Type::kGauge: return "gauge";
    case Type::kHistogram: return "histogram";
  }
  return "untyped";
}

// A series is either recorded, with func empty and cell the first of its cells, or computed, with
// func set and cell unused. A recorded one keeps func_id 0, which no live GaugeFunc carries, so
// destroying a handle cannot remove it.
struct Series {
  std::string labels;  // rendered: a="b",c="d"
  uint32_t cell = 0;
  uint64_t func_id = 0;  // a GaugeFunc's
  std::function<double()> func;
};

struct Family {
  std::string name;
  std::string help;
  Type type{};
  // Histogram handles keep a span over this vector, so it must not change once the family is made.
  std::vector<double> bounds;
  bool hide_unused = false;
  std::vector<Series> series;
  std::unordered_map<std::string, uint32_t> cells;  // of the recorded series, by labels
};

struct Registry {
  std::mutex mu;
  // Held by pointer so that a Family keeps its address while the vector grows: NewHistogram uses
  // the reference after the lock is released.
  std::vector<std::unique_ptr<Family>> families;  // in the order first made
  std::string prefix;
  // Starts at 1 because 0 marks an empty GaugeFunc.
  uint64_t next_func = 1;
};

// Never destroyed: statics of other files may make or read series while the process ends.
Registry& Reg() {
  static auto* r = new Registry();
  return *r;
}

std::atomic<bool> enabled{false};

// Label values escape backslashes, quotes and line breaks; help texts the same but quotes.
std::string Escape(std::string_view v, bool quotes) {
  std::string out;
  for (char ch : v) {
    if (ch == '\\') {
      out += "\\\\";
    } else if (ch == '"' && quotes) {
      out += "\\\"";
    } else if (ch == '\n') {
      out += "\\n";
    } else {
      out += ch;
    }
  }
  return out;
}

std::string RenderLabels(Labels labels) {
  std::string out;
  for (const auto& [name, value] : labels) {
    if (!out.empty()) out += ',';
    out += name;
    out += "=\"";
    out += Escape(value, true);
    out += '"';
  }
  return out;
}

// The family of that name, made with this desc when new; a second use must agree on the type.
Family& FamilyLocked(Registry& r, const Desc& desc, Type type) {
  for (auto& f : r.families) {
    if (f->name == desc.name) {
      if (f->type != type) {
        throw std::logic_error(fmt::format("metric {} made as two types", desc.name));
      }
      return *f;
    }
  }
  auto f = std::make_unique<Family>();
  f->name = desc.name;
  f->help = desc.help;
  f->type = type;
  // Copied, so the caller's buckets need not outlive the call.
  if (type == Type::kHistogram) f->bounds.assign(desc.buckets.begin(), desc.buckets.end());
  f->hide_unused = desc.hide_unused;
  r.families.push_back(std::move(f));
  return *r.families.back();
}

// A histogram takes one cell per bound, one for +Inf and one for the sum: the 14 default latency
// bounds need 16 cells. The count has no cell, since a scrape adds up the buckets.
uint32_t CellsOf(const Family& f) {
  return f.type == Type::kHistogram ? static_cast<uint32_t>(f.bounds.size()) + 2 : 1;
}

// The series of the family with these labels, made when new; its first cell in *cell.
Family& AddSeries(const Desc& desc, Type type, Labels labels, uint32_t* cell) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  Family& f = FamilyLocked(r, desc, type);
  std::string rendered = RenderLabels(labels);
  // The key is the rendered text, so equal labels in the same order share one cell, while another
  // order makes another series.
  if (auto it = f.cells.find(rendered); it != f.cells.end()) {
    *cell = it->second;
    return f;
  }
  Series s;
  s.labels = rendered;
  s.cell = detail::AllocateCells(CellsOf(f));
  *cell = s.cell;
  f.cells.emplace(std::move(rendered), s.cell);
  f.series.push_back(std::move(s));
  return f;
}

// fmt would write "inf" and "nan", which are not the spellings used here for the text format.
std::string Number(double v) {
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (std::isnan(v)) return "NaN";
  return fmt::format("{}", v);
}

// The labels kind="login" with the extra le="0.5" give {kind="login",le="0.5"}; with both empty
// not even the braces are written.
std::string Braced(std::string_view labels, std::string_view extra = {}) {
  if (labels.empty() && extra.empty()) return {};
  std::string out = "{";
  out += labels;
  if (!labels.empty() && !extra.empty()) out += ',';
  out += extra;
  out += '}';
  return out;
}

// Works in two passes: the first adds up the series by labels, the second writes the lines. The
// caller holds the registry's lock, which keeps the series in place meanwhile.
void WriteFamily(const Family& f, const std::string& prefix, std::string& out) {
  const std::string name = prefix + f.name;
  // Series with equal labels (made by several owners) are one series to the scraper.
  std::map<std::string, std::vector<double>> merged;
  // The map sorts by labels; this keeps the order in which the series were first made.
  std::vector<std::string> order;
  const size_t width = f.type == Type::kHistogram ? f.bounds.size() + 2 : 1;
  for (const Series& s : f.series) {
    auto [it, fresh] = merged.try_emplace(s.labels, width, 0.0);
    if (fresh) order.push_back(s.labels);
    std::vector<double>& v = it->second;
    // Called with the registry's lock held, so the function must not make a series, destroy a
    // GaugeFunc or scrape: the mutex is not recursive.
    if (s.func) {
      v[0] += s.func();
    } else if (f.type == Type::kCounter) {
      v[0] += static_cast<double>(detail::Sum(s.cell));
    } else if (f.type == Type::kGauge) {
      // A thread's part may be negative and is then stored wrapped around. The unsigned sum wraps
      // back, so the cast comes after it: parts of 3 and -1 sum to 2.
      v[0] += static_cast<double>(static_cast<int64_t>(detail::Sum(s.cell)));
    } else {
      // Stops before the last cell, which holds the bits of a double and would be nonsense added
      // as an integer.
      for (size_t i = 0; i + 1 < width; ++i) {
        v[i] += static_cast<double>(detail::Sum(s.cell + static_cast<uint32_t>(i)));
      }
      v[width - 1] += detail::SumDoubles(s.cell + static_cast<uint32_t>(width - 1));
    }
  }
  std::string body;
  for (const std::string& labels : order) {
    const std::vector<double>& v = merged[labels];
    if (f.type != Type::kHistogram) {
      if (f.hide_unused && v[0] == 0) continue;
      body += name + Braced(labels) + ' ' + Number(v[0]) + '\n';
      continue;
    }
    double count = 0;
    // Derived from the same values as the buckets, so _count equals the +Inf bucket even while
    // other threads record.
    for (size_t i = 0; i + 1 < width; ++i) count += v[i];
    if (f.hide_unused && count == 0) continue;
    double cumulative = 0;
    for (size_t i = 0; i + 1 < width; ++i) {
      // Observe adds to a single bucket, but each line written must include the lower ones: cells
      // of 2, 3 and 1 are written as 2, 5 and 6.
      cumulative += v[i];
      const std::string le =
          "le=\"" + (i < f.bounds.size() ? Number(f.bounds[i]) : std::string("+Inf")) + '"';
      body += name + "_bucket" + Braced(labels, le) + ' ' + Number(cumulative) + '\n';
    }
    body += name + "_sum" + Braced(labels) + ' ' + Number(v[width - 1]) + '\n';
    body += name + "_count" + Braced(labels) + ' ' + Number(count) + '\n';
  }
  // Without hide_unused the two header lines are written even when no series is left.
  if (body.empty() && f.hide_unused) return;
  out += "# HELP " + name + ' ' + Escape(f.help, false) + '\n';
  out += "# TYPE " + name + ' ' + std::string(TypeName(f.type)) + '\n';
  out += body;
}

}  // namespace

void Enable(bool on) noexcept { enabled.store(on, std::memory_order_relaxed); }
bool Enabled() noexcept { return enabled.load(std::memory_order_relaxed); }

void Counter::Inc(uint64_t n) const noexcept {
  // UINT32_MAX marks a default-made handle; as an index it would lie far outside the shard's
  // chunks.
  if (cell_ == UINT32_MAX || !Enabled()) return;
  detail::Add(cell_, n);
}

void Histogram::Observe(double value) const noexcept {
  if (cell_ == UINT32_MAX || !Enabled()) return;
  // Finds the first bound not below the value, so a value equal to a bound falls in that bound's
  // bucket. With bounds 0.1, 0.5 and 1, the value 0.5 gives 1, and 3 gives 3, the +Inf cell. This
  // needs ascending bounds.
  const auto bucket = static_cast<uint32_t>(
      std::lower_bound(bounds_.begin(), bounds_.end(), value) - bounds_.begin());
  detail::Add(cell_ + bucket, 1);
  // Only this thread writes its cell, so a plain load and store make the addition.
  std::atomic<uint64_t>& sum = detail::Cell(cell_ + static_cast<uint32_t>(bounds_.size()) + 1);
  const double total = std::bit_cast<double>(sum.load(std::memory_order_relaxed)) + value;
  sum.store(std::bit_cast<uint64_t>(total), std::memory_order_relaxed);
}

void Histogram::ObserveSince(std::chrono::steady_clock::time_point start) const noexcept {
  // Repeats the test in Observe to spare reading the clock when nothing would be recorded.
  if (cell_ == UINT32_MAX || !Enabled()) return;
  Observe(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

Counter NewCounter(const Desc& desc, Labels labels) {
  uint32_t cell = 0;
  AddSeries(desc, Type::kCounter, labels, &cell);
  return Counter(cell);
}

Gauge NewGauge(const Desc& desc, Labels labels) {
  uint32_t cell = 0;
  AddSeries(desc, Type::kGauge, labels, &cell);
  return Gauge(cell);
}

Histogram NewHistogram(const Desc& desc, Labels labels) {
  uint32_t cell = 0;
  Family& f = AddSeries(desc, Type::kHistogram, labels, &cell);
  // The family's bounds live as long as the registry, which is never destroyed.
  return Histogram(cell, f.bounds);
}

// Takes no cells and does not look for equal labels: each call adds a series of its own, and
// WriteFamily sums those that match.
GaugeFunc NewGaugeFunc(const Desc& desc, Labels labels, std::function<double()> fn) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  Family& f = FamilyLocked(r, desc, Type::kGauge);
  Series s;
  s.labels = RenderLabels(labels);
  s.func_id = r.next_func++;
  s.func = std::move(fn);
  const uint64_t id = s.func_id;
  f.series.push_back(std::move(s));
  return GaugeFunc(id);
}

GaugeFunc& GaugeFunc::operator=(GaugeFunc&& other) noexcept {
  if (this != &other) {
    // The temporary takes over the old id and unregisters it when destroyed. With 3 here and 7 in
    // other, this handle ends with 7, other with 0, and series 3 is removed.
    GaugeFunc gone(std::exchange(id_, std::exchange(other.id_, 0)));
  }
  return *this;
}

GaugeFunc::~GaugeFunc() {
  if (id_ == 0) return;
  Registry& r = Reg();
  // A scrape holds this lock throughout, so once the destructor returns the function is not called
  // again, and what it refers to may go.
  std::lock_guard lock(r.mu);
  for (auto& f : r.families) {
    std::erase_if(f->series, [&](const Series& s) { return s.func_id == id_; });
  }
}

void SetNamespace(std::string_view ns) {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  // Joined to the names at scrape, so it also applies to families made earlier.
  r.prefix = ns.empty() ? std::string() : std::string(ns) + "_";
}

std::string Scrape() {
  Registry& r = Reg();
  std::lock_guard lock(r.mu);
  std::string out;
  for (const auto& f : r.families) WriteFamily(*f, r.prefix, out);
  return out;
}

}  // namespace metrics
