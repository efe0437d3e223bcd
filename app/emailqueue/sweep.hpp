#pragma once
// The housekeeping sweep of the e-mail queue: rows finished (sent, kept as failed, or expired
// unsent) longer ago than the retention are deleted. Waiting rows are never touched.

#include <chrono>

#include "app/housekeeping/housekeeping.hpp"

namespace emailqueue {

housekeeping::Sweep FinishedMessages(std::chrono::microseconds keep);

}  // namespace emailqueue
