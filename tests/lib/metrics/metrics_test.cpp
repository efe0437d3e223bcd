// The registry and its exposition: values recorded on many threads add up at scrape, series of
// equal labels are one, histograms are cumulative, and nothing records while disabled.

#include "lib/metrics/metrics.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "tests/support/metrics/sample.hpp"

namespace {

// Turns recording on for one test and off afterwards. The fixture does not clear the registry, so
// each test uses metric names of its own; a shared name would carry values over.
class Metrics : public testing::Test {
 protected:
  Metrics() { metrics::Enable(true); }
  ~Metrics() override { metrics::Enable(false); }
};

using metricstest::Sample;

TEST_F(Metrics, ThreadsAddUpAndEqualLabelsAreOneSeries) {
  const metrics::Counter a = metrics::NewCounter({"t_events_total", "Events"}, {{"kind", "a"}});
  // The same name and labels give a second handle to the same series, so what both record is
  // summed.
  const metrics::Counter again = metrics::NewCounter({"t_events_total", "Events"}, {{"kind", "a"}});
  const metrics::Gauge level = metrics::NewGauge({"t_level", "Level"});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // Each thread adds 1000 times 1 and 2 to the counter, so eight give 24000, and the later
      // single Inc makes 24001. The gauge gains 1000 and loses 1500 per thread, which ends at 8
      // times -500, or -4000.
      for (int i = 0; i < 1000; ++i) {
        a.Inc();
        again.Inc(2);
        level.Inc();
      }
      level.Add(-1500);
    });
  }
  for (auto& t : threads) t.join();
  // Threads that ended left their values behind for the next ones.
  std::thread([&] { a.Inc(); }).join();
  const std::string out = metrics::Scrape();
  EXPECT_EQ(Sample(out, "t_events_total{kind=\"a\"}"), "24001") << out;
  EXPECT_EQ(Sample(out, "t_level"), "-4000") << out;
  EXPECT_NE(out.find("# HELP t_events_total Events\n# TYPE t_events_total counter\n"),
            std::string::npos);
  // Searches again from one past the first match; a second match would mean the two handles were
  // written as separate lines.
  EXPECT_EQ(out.find("t_events_total{kind=\"a\"}", out.find("t_events_total{kind=\"a\"}") + 1),
            std::string::npos)
      << "one line for one label set:\n"
      << out;
}

TEST_F(Metrics, HistogramBucketsAreCumulative) {
  static constexpr double kBounds[] = {0.1, 1};
  const metrics::Histogram h =
      metrics::NewHistogram({"t_wait_seconds", "Wait", kBounds}, {{"pool", "x\"y"}});
  // A bound includes its own value: 0.05 and 0.1 fall under 0.1, 0.5 brings the next bucket to 3,
  // and 3.0 counts only under +Inf. The sum is 3.65.
  for (double v : {0.05, 0.1, 0.5, 3.0}) h.Observe(v);
  const std::string out = metrics::Scrape();
  EXPECT_EQ(Sample(out, R"(t_wait_seconds_bucket{pool="x\"y",le="0.1"})"), "2") << out;
  EXPECT_EQ(Sample(out, R"(t_wait_seconds_bucket{pool="x\"y",le="1"})"), "3") << out;
  EXPECT_EQ(Sample(out, R"(t_wait_seconds_bucket{pool="x\"y",le="+Inf"})"), "4") << out;
  EXPECT_EQ(Sample(out, R"(t_wait_seconds_sum{pool="x\"y"})"), "3.65") << out;
  EXPECT_EQ(Sample(out, R"(t_wait_seconds_count{pool="x\"y"})"), "4") << out;
}

TEST_F(Metrics, GaugeFuncsAreReadAtScrapeUntilDropped) {
  int depth = 3;
  {
    // Two functions under one name and label set are added: 3 and 4 give 7, then 5 and 4 give 9.
    // The callback reads depth by reference, so depth is declared outside the block that ends the
    // handles.
    metrics::GaugeFunc one = metrics::NewGaugeFunc({"t_depth", "Depth"}, {}, [&] { return depth; });
    metrics::GaugeFunc two = metrics::NewGaugeFunc({"t_depth", "Depth"}, {}, [] { return 4.0; });
    EXPECT_EQ(Sample(metrics::Scrape(), "t_depth"), "7");
    depth = 5;
    EXPECT_EQ(Sample(metrics::Scrape(), "t_depth"), "9");
  }
  EXPECT_EQ(Sample(metrics::Scrape(), "t_depth"), "");
}

TEST_F(Metrics, UnusedSeriesOfSparseFamiliesAreLeftOut) {
  // With hide_unused a series appears only once it has recorded something. While none has, even
  // the family's heading lines are absent.
  const metrics::Desc desc{.name = "t_sparse_total", .help = "Sparse", .hide_unused = true};
  const metrics::Counter used = metrics::NewCounter(desc, {{"route", "/a"}});
  (void)metrics::NewCounter(desc, {{"route", "/b"}});
  EXPECT_EQ(metrics::Scrape().find("t_sparse_total"), std::string::npos);
  used.Inc();
  const std::string out = metrics::Scrape();
  EXPECT_EQ(Sample(out, "t_sparse_total{route=\"/a\"}"), "1");
  EXPECT_EQ(out.find("/b"), std::string::npos) << out;
}

TEST_F(Metrics, NothingIsRecordedWhileDisabled) {
  const metrics::Counter c = metrics::NewCounter({"t_off_total", "Off"});
  metrics::Enable(false);
  // This increment is lost, not kept for later, so the scrape shows 1 and not 2.
  c.Inc();
  metrics::Enable(true);
  c.Inc();
  EXPECT_EQ(Sample(metrics::Scrape(), "t_off_total"), "1");
}

TEST_F(Metrics, ANameKeepsItsType) {
  (void)metrics::NewCounter({"t_typed", "Typed"});
  // The name was registered as a counter just above; asking for it as a gauge throws, although the
  // help text is the same.
  EXPECT_THROW((void)metrics::NewGauge({"t_typed", "Typed"}), std::logic_error);
}

}  // namespace
