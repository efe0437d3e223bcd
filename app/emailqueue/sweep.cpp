#include "app/emailqueue/sweep.hpp"

#include <vector>

namespace emailqueue {

housekeeping::Sweep FinishedMessages(std::chrono::microseconds keep) {
  // Only finished rows have a finish time, and it has an index of its own.
  return {.name = "finished e-mails",
          .table = "norvo_email_queue",
          .key = "id",
          .condition = "`finished_at` < ?",
          .args = [keep](sql::Time now) { return std::vector<sql::Value>{now - keep}; }};
}

}  // namespace emailqueue
