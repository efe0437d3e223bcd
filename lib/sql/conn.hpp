#pragma once
// One client connection and the prepared statements cached on it (internal to the pool).

#include <mysql.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/async/async.hpp"
#include "lib/sql/sql.hpp"

namespace sql {

// Why a statement failed, as far as retrying is concerned.
struct Failure {
  errors::Error error;
  bool connection_lost = false;   // the connection is gone; the pool must not reuse it
  bool before_execution = false;  // the server cannot have run the statement
};

class Conn {
 public:
  // Connects over TCP with the options' character set and timeouts.
  static errors::Result<std::unique_ptr<Conn>> Open(const Options& options,
                                                    unsigned long client_flags = 0);
  ~Conn();
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  // A kCausal read on a Galera node runs under wsrep_sync_wait = 1.
  std::expected<detail::Outcome, Failure> Run(std::string_view statement,
                                              const std::vector<Value>& args, detail::Kind kind,
                                              Read read = Read::kLocal);
  // A statement without parameters over the text protocol (transaction control, scripts); every
  // result is read and dropped.
  std::expected<void, Failure> RunText(std::string_view statement);

  // False once a statement lost the connection, or when the server has closed it while idle
  // (checked without a round trip: a closed socket reads as end of file).
  bool Alive();
  bool Broken() const noexcept { return broken_; }
  // The server is a Galera node with replication on (and causal reads are wanted).
  bool Galera() const noexcept { return galera_; }
  std::chrono::steady_clock::time_point Created() const noexcept { return created_; }

 private:
  explicit Conn(MYSQL* mysql);
  Failure ConnFailure(bool before_execution);
  Failure StmtFailure(MYSQL_STMT* stmt, bool before_execution);
  void Forget(std::string_view statement);
  void CloseStatement(MYSQL_STMT* stmt);
  void FreeResult(MYSQL_STMT* stmt);
  std::expected<MYSQL_STMT*, Failure> Prepare(std::string_view statement);

  // Its waits keep the descriptor registered; destroyed after ~Conn has closed the handle.
  async::Watch watch_;
  MYSQL* mysql_;
  std::chrono::steady_clock::time_point created_;
  bool broken_ = false;
  bool galera_ = false;
  // Looked up by the statement's text without copying it.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const noexcept {
      return std::hash<std::string_view>{}(s);
    }
  };
  std::unordered_map<std::string, MYSQL_STMT*, TextHash, std::equal_to<>> statements_;
};

}  // namespace sql
