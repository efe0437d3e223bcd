#pragma once
// Process metrics in the Prometheus text format. Recording never takes a lock: every thread
// (each event loop, each pool thread) adds to cells of its own, and a scrape sums the cells of
// all threads. Series are made under a lock, so make them once (at start-up, or as statics next
// to the code they measure) and keep the handle:
//
//   static const metrics::Counter refused =
//       metrics::NewCounter({"throttle_refusals_total", "Sign-ins refused"}, {{"kind", "login"}});
//   refused.Inc();
//
// Calls with the same name make series of one family (its type, help and buckets are those of
// the first call); series with the same labels, even made twice, are summed at scrape.

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace metrics {

// Recording is off until enabled (the process enables it with the metrics listener), so a
// service without metrics pays one relaxed load per event.
void Enable(bool on = true) noexcept;
bool Enabled() noexcept;

// Bucket bounds for latencies in seconds, 0.5 ms to 10 s.
inline constexpr double kLatencyBuckets[] = {0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                             0.1,    0.25,  0.5,    1,     2.5,  5,     10};

struct Desc {
  std::string_view name;  // without the namespace prefix
  std::string_view help;
  std::span<const double> buckets = kLatencyBuckets;  // histograms only, ascending
  // A series that never recorded anything is left out of a scrape (for families with many
  // possible label sets, of which few are used).
  bool hide_unused = false;
};
using Labels = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// A value that only grows. A default-made one records nothing.
class Counter {
 public:
  Counter() = default;
  explicit Counter(uint32_t cell) : cell_(cell) {}  // see NewCounter
  void Inc(uint64_t n = 1) const noexcept;

 private:
  uint32_t cell_ = UINT32_MAX;
};

// A value that goes up and down (requests in flight): each thread keeps its own part, and the
// parts sum to the value.
class Gauge : private Counter {
 public:
  using Counter::Counter;
  void Add(int64_t n) const noexcept { Counter::Inc(static_cast<uint64_t>(n)); }
  void Inc() const noexcept { Add(1); }
  void Dec() const noexcept { Add(-1); }
};

class Histogram {
 public:
  Histogram() = default;
  void Observe(double value) const noexcept;
  // Seconds from start to now.
  void ObserveSince(std::chrono::steady_clock::time_point start) const noexcept;

 private:
  friend Histogram NewHistogram(const Desc&, Labels);
  Histogram(uint32_t cell, std::span<const double> bounds) : cell_(cell), bounds_(bounds) {}
  uint32_t cell_ = UINT32_MAX;  // a cell per bucket (the last is +Inf), then the sum
  std::span<const double> bounds_;
};

Counter NewCounter(const Desc& desc, Labels labels = {});
Gauge NewGauge(const Desc& desc, Labels labels = {});
Histogram NewHistogram(const Desc& desc, Labels labels = {});

// A gauge read when scraped, from the scraping thread, until the handle is destroyed (which
// waits for a scrape that is calling it). For values their owner already keeps (queue depths,
// pool sizes).
class GaugeFunc {
 public:
  GaugeFunc() = default;
  GaugeFunc(GaugeFunc&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  GaugeFunc& operator=(GaugeFunc&& other) noexcept;
  ~GaugeFunc();

 private:
  friend GaugeFunc NewGaugeFunc(const Desc&, Labels, std::function<double()>);
  explicit GaugeFunc(uint64_t id) : id_(id) {}
  uint64_t id_ = 0;
};
[[nodiscard]] GaugeFunc NewGaugeFunc(const Desc& desc, Labels labels, std::function<double()> fn);

// Latency and failures of one kind of outgoing call.
struct Calls {
  Histogram latency;
  Counter failures;
  // Runs call, observes its time and counts it as failed when its result tests false.
  template <class F>
  auto Time(F&& call) const {
    const auto start = std::chrono::steady_clock::now();
    auto result = std::forward<F>(call)();
    latency.ObserveSince(start);
    if (!result) failures.Inc();
    return result;
  }
};

// Prefixed to every name with an underscore ("norvo" → "norvo_http_requests_total").
void SetNamespace(std::string_view ns);
// Every family in the text exposition format (version 0.0.4), in the order first made.
std::string Scrape();
inline constexpr std::string_view kContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace metrics
