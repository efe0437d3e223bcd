/*
 * Runs statements on one Connector/C handle and turns what comes back into rows, counts or a
 * Failure the pool can act on. Open connects the handle and gives it to a Conn; Run then gets a
 * statement from the cache through Prepare, binds the arguments with Params, executes, and copies
 * fetched rows out of Slots into Values, while RunText sends plain text. Errors the library
 * reports on an open connection pass through ConnFailure or StmtFailure, which set broken_ once
 * the connection counts as lost. A statement that fails in binding, execution or fetching is
 * dropped from the cache.
 */
#include "lib/sql/conn.hpp"

#include <errmsg.h>
#include <mysqld_error.h>
#include <sys/socket.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "lib/sql/mysql_time.hpp"
#include "lib/sql/nonblock.hpp"

namespace sql {
namespace {

// Prepared statements kept per connection; the server caps them per server, so stay modest.
constexpr size_t kMaxCachedStatements = 64;

// Decides whether the session is past use after this error. Server errors outside the list, such
// as a duplicate key, leave it usable, and so does code 0.
bool LostConnection(unsigned code) {
  switch (code) {
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    case CR_SERVER_LOST_EXTENDED:
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
    case 4031:  // ER_CLIENT_INTERACTION_TIMEOUT: the server dropped an idle session
      return true;
    default:
      // Any other client-side error leaves the protocol state unknown.
      return code >= CR_MIN_ERROR && code <= CR_MAX_ERROR;
  }
}

// Tags the error with the sentinel that callers can test for. A code without one, such as a syntax
// error, keeps only its text.
errors::Error MakeError(unsigned code, const char* state, const char* message) {
  std::string text = fmt::format("Error {} ({}): {}", code, state, message);
  if (code == ER_DUP_ENTRY || code == ER_DUP_ENTRY_WITH_KEY_NAME) {
    return errors::Error(std::move(text), ErrDuplicateEntry);
  }
  if (code == ER_LOCK_DEADLOCK) return errors::Error(std::move(text), ErrTxConflict);
  if (code == ER_LOCK_WAIT_TIMEOUT) return errors::Error(std::move(text), ErrLockWaitTimeout);
  if (LostConnection(code)) return errors::Error(std::move(text), ErrConnectionLost);
  return errors::Error(std::move(text));
}

// Where one column of a fetched row lands before it becomes a Value.
struct Slot {
  // Tells which member holds the value: `integer` serves both signed and unsigned, `time` both
  // kTime and kClock.
  enum class As { kSigned, kUnsigned, kDouble, kTime, kClock, kBytes } as = As::kBytes;
  long long integer = 0;
  double real = 0;
  MYSQL_TIME time{};
  std::string bytes;
  // Length of the current row's value, set by the fetch; `bytes` itself stays sized for the
  // longest value of the result.
  unsigned long length = 0;
  my_bool is_null = 0;
  my_bool error = 0;
};

// Integers of any width are read as 64 bits. Types not named here, DECIMAL among them, arrive as
// text, which keeps their digits exact.
Slot::As SlotKind(const MYSQL_FIELD& field) {
  switch (field.type) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_YEAR:
      return (field.flags & UNSIGNED_FLAG) ? Slot::As::kUnsigned : Slot::As::kSigned;
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE: return Slot::As::kDouble;
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_TIMESTAMP: return Slot::As::kTime;
    case MYSQL_TYPE_TIME: return Slot::As::kClock;
    default: return Slot::As::kBytes;
  }
}

// Points the bind at the slot's own members, so the slot must not move until the last fetch. Call
// it after the result is stored, because field.max_length is not filled before.
void BindSlot(MYSQL_BIND& bind, Slot& slot, const MYSQL_FIELD& field) {
  slot.as = SlotKind(field);
  bind.is_null = &slot.is_null;
  bind.length = &slot.length;
  bind.error = &slot.error;
  switch (slot.as) {
    case Slot::As::kSigned:
    case Slot::As::kUnsigned:
      bind.buffer_type = MYSQL_TYPE_LONGLONG;
      bind.buffer = &slot.integer;
      bind.is_unsigned = static_cast<my_bool>(slot.as == Slot::As::kUnsigned);
      break;
    case Slot::As::kDouble:
      bind.buffer_type = MYSQL_TYPE_DOUBLE;
      bind.buffer = &slot.real;
      break;
    case Slot::As::kTime:
    case Slot::As::kClock:
      bind.buffer_type = slot.as == Slot::As::kTime ? MYSQL_TYPE_DATETIME : MYSQL_TYPE_TIME;
      bind.buffer = &slot.time;
      bind.buffer_length = sizeof slot.time;
      break;
    case Slot::As::kBytes:
      // store_result filled max_length, so one buffer fits every row of this result.
      slot.bytes.resize(field.max_length + 1);
      bind.buffer_type = MYSQL_TYPE_STRING;
      bind.buffer = slot.bytes.data();
      bind.buffer_length = slot.bytes.size();
      break;
  }
}

// Folds days into the hours, as a TIME may exceed one day: day 1, hour 2, minute 3, second 4 gives
// "26:03:04", and a second_part of 500000 adds ".500000".
std::string ClockText(const MYSQL_TIME& t) {
  std::string out =
      fmt::format("{}{:02}:{:02}:{:02}", t.neg ? "-" : "", t.day * 24 + t.hour, t.minute, t.second);
  if (t.second_part != 0) out += fmt::format(".{:06}", t.second_part);
  return out;
}

// Null is tested first, since the buffer may still hold an earlier row's value.
Value SlotValue(const Slot& slot) {
  if (slot.is_null) return Value();
  switch (slot.as) {
    case Slot::As::kSigned: return Value(static_cast<int64_t>(slot.integer));
    // The bits were fetched as unsigned, so the cast restores values above the signed maximum: an
    // `integer` of -1 becomes 18446744073709551615.
    case Slot::As::kUnsigned: return Value(static_cast<uint64_t>(slot.integer));
    case Slot::As::kDouble: return Value(slot.real);
    case Slot::As::kTime: return Value(FromMysqlTime(slot.time));
    case Slot::As::kClock: return Value(ClockText(slot.time));
    // Takes the length from the fetch, not from a terminator, so text with embedded NULs stays
    // whole.
    case Slot::As::kBytes: return Value(std::string(slot.bytes.data(), slot.length));
  }
  return Value();
}

// Parameter buffers; they must stay in place until the statement has executed.
struct Params {
  std::vector<MYSQL_BIND> binds;
  std::vector<MYSQL_TIME> times;
  std::vector<unsigned long> lengths;

  // The vectors get their final size here. Bind stores pointers into them, so growing one later
  // would leave those pointers dangling.
  explicit Params(const std::vector<Value>& args)
      : binds(args.size()), times(args.size()), lengths(args.size()) {
    for (size_t i = 0; i < args.size(); ++i) Bind(i, args[i]);
  }

  // Numbers and strings are bound where they lie instead of being copied, so the arguments must
  // outlive the execution. The const_casts only satisfy the library's non-const field: parameters
  // are read, not written. A Time needs converting, so its converted form is kept in times[i].
  void Bind(size_t i, const Value& value) {
    MYSQL_BIND& b = binds[i];
    const auto& v = value.Get();
    if (std::holds_alternative<std::monostate>(v)) {
      b.buffer_type = MYSQL_TYPE_NULL;
    } else if (auto* n = std::get_if<int64_t>(&v)) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = const_cast<int64_t*>(n);
    } else if (auto* u = std::get_if<uint64_t>(&v)) {
      b.buffer_type = MYSQL_TYPE_LONGLONG;
      b.buffer = const_cast<uint64_t*>(u);
      b.is_unsigned = 1;
    } else if (auto* d = std::get_if<double>(&v)) {
      b.buffer_type = MYSQL_TYPE_DOUBLE;
      b.buffer = const_cast<double*>(d);
    } else if (auto* s = std::get_if<std::string>(&v)) {
      b.buffer_type = MYSQL_TYPE_STRING;
      b.buffer = const_cast<char*>(s->data());
      b.buffer_length = s->size();
      lengths[i] = s->size();
      b.length = &lengths[i];
    } else if (auto* t = std::get_if<Time>(&v)) {
      times[i] = ToMysqlTime(*t);
      b.buffer_type = MYSQL_TYPE_DATETIME;
      b.buffer = &times[i];
      b.buffer_length = sizeof(MYSQL_TIME);
    }
  }
};

}  // namespace

// mysql_library_init is not thread-safe, and mysql_init would otherwise call it implicitly, so
// threads opening their first connections together must pass through here.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

errors::Result<std::unique_ptr<Conn>> Conn::Open(const Options& options,
                                                 unsigned long client_flags) {
  InitLibrary();
  // Connector/C would take port 0 to mean its default port and reach whatever listens there.
  if (options.port == 0) {
    return errors::Fail(errors::Errorf("dial tcp {}:0: port 0 is not a server port", options.host));
  }
  MYSQL* mysql = mysql_init(nullptr);
  if (mysql == nullptr) return errors::Fail(errors::New("sql: out of memory for a connection"));
  unsigned protocol = MYSQL_PROTOCOL_TCP;
  unsigned connect_timeout = static_cast<unsigned>(options.connect_timeout.count());
  unsigned read_timeout = static_cast<unsigned>(options.read_timeout.count());
  unsigned write_timeout = static_cast<unsigned>(options.write_timeout.count());
  my_bool reconnect = 0;
  // Without this the host "localhost" would mean the Unix socket, and the port would be ignored.
  mysql_optionsv(mysql, MYSQL_OPT_PROTOCOL, &protocol);
  mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, options.charset.c_str());
  mysql_optionsv(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connect_timeout);
  mysql_optionsv(mysql, MYSQL_OPT_READ_TIMEOUT, &read_timeout);
  mysql_optionsv(mysql, MYSQL_OPT_WRITE_TIMEOUT, &write_timeout);
  // A silent reconnect would lose the session's prepared statements and any open transaction, and
  // could change the descriptor watch_ is registered for.
  mysql_optionsv(mysql, MYSQL_OPT_RECONNECT, &reconnect);
  // Every later call on this handle goes through its _start/_cont pair (see nonblock.hpp).
  mysql_optionsv(mysql, MYSQL_OPT_NONBLOCK, 0);
  const char* database = options.database.empty() ? nullptr : options.database.c_str();
  MYSQL* connected =
      nonblock::Call(mysql, mysql_real_connect_start, mysql_real_connect_cont, mysql,
                     options.host.c_str(), options.user.c_str(), options.password.c_str(), database,
                     options.port, nullptr, client_flags);
  if (connected == nullptr) {
    // Copied before mysql_close frees the buffers behind these strings.
    errors::Error err = MakeError(mysql_errno(mysql), mysql_sqlstate(mysql), mysql_error(mysql));
    mysql_close(mysql);  // never connected: nothing to say to the server
    return errors::Fail(err);
  }
  // From here the Conn owns the handle, so the early return below closes it too.
  std::unique_ptr<Conn> conn(new Conn(mysql));
  if (options.causal_reads) {
    // A server without the variable is no Galera node; only a lost connection fails the open.
    auto wsrep = conn->Run("SHOW VARIABLES LIKE 'wsrep_on'", {}, detail::Kind::kRows);
    if (!wsrep && wsrep.error().connection_lost) return errors::Fail(wsrep.error().error);
    // A row is a variable's name and its value, hence index 1. An empty answer or another error
    // leaves galera_ false, and kCausal reads then run like local ones.
    conn->galera_ = wsrep && !wsrep->rows.empty() && wsrep->rows.front()[1].Text() == "ON";
  }
  return conn;
}

Conn::Conn(MYSQL* mysql) : mysql_(mysql), created_(std::chrono::steady_clock::now()) {
  nonblock::Attach(mysql_, &watch_);
}

// Statements go first, while the connection they were prepared on still exists. watch_ is still
// alive to serve these waits.
Conn::~Conn() {
  for (auto& [text, stmt] : statements_) CloseStatement(stmt);
  nonblock::Call(mysql_, mysql_close_start, mysql_close_cont, mysql_);
}

void Conn::CloseStatement(MYSQL_STMT* stmt) {
  (void)nonblock::Call(mysql_, mysql_stmt_close_start, mysql_stmt_close_cont, stmt);
}

void Conn::FreeResult(MYSQL_STMT* stmt) {
  (void)nonblock::Call(mysql_, mysql_stmt_free_result_start, mysql_stmt_free_result_cont, stmt);
}

// Peeks without blocking or consuming anything; "nothing to read yet" is the one healthy answer.
// Use it only between statements, since pending bytes are normal during one.
bool Conn::Alive() {
  if (broken_) return false;
  char byte;
  ssize_t n = ::recv(mysql_get_socket(mysql_), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // Between statements the server sends nothing: end of file or stray bytes (a farewell error
  // packet) both mean the session is over.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
  broken_ = true;
  return false;
}

// Copies the handle's last error, so call it before another call replaces that error. The code
// alone cannot tell whether the statement ran, so the caller says so. broken_ is never reset,
// which keeps the pool from reusing the connection.
Failure Conn::ConnFailure(bool before_execution) {
  unsigned code = mysql_errno(mysql_);
  Failure f{MakeError(code, mysql_sqlstate(mysql_), mysql_error(mysql_)), LostConnection(code),
            before_execution};
  if (f.connection_lost) broken_ = true;
  return f;
}

// Reads the statement's own error, so it has to come before the statement is closed.
Failure Conn::StmtFailure(MYSQL_STMT* stmt, bool before_execution) {
  unsigned code = mysql_stmt_errno(stmt);
  Failure f{MakeError(code, mysql_stmt_sqlstate(stmt), mysql_stmt_error(stmt)),
            LostConnection(code), before_execution};
  if (f.connection_lost) broken_ = true;
  return f;
}

// Closes the cached statement, so the next run prepares it anew; pointers to it are invalid
// afterwards.
void Conn::Forget(std::string_view statement) {
  auto it = statements_.find(statement);
  if (it == statements_.end()) return;
  CloseStatement(it->second);
  statements_.erase(it);
}

// The cache owns the returned statement: callers must not close it, and it lasts until Forget or a
// later Prepare that empties the cache.
std::expected<MYSQL_STMT*, Failure> Conn::Prepare(std::string_view statement) {
  if (auto it = statements_.find(statement); it != statements_.end()) {
    return it->second;
  }
  MYSQL_STMT* stmt = mysql_stmt_init(mysql_);
  if (stmt == nullptr) return std::unexpected(ConnFailure(true));
  if (nonblock::Call(mysql_, mysql_stmt_prepare_start, mysql_stmt_prepare_cont, stmt,
                     statement.data(), statement.size()) != 0) {
    Failure f = StmtFailure(stmt, true);
    CloseStatement(stmt);
    return std::unexpected(f);
  }
  my_bool update_max_length = 1;
  mysql_stmt_attr_set(stmt, STMT_ATTR_UPDATE_MAX_LENGTH, &update_max_length);
  // A full cache is emptied as a whole: the 65th distinct statement closes the 64 others and is
  // then alone in it. This comes before the insertion, or the new statement would be closed too.
  if (statements_.size() >= kMaxCachedStatements) {
    for (auto& [text, old] : statements_) CloseStatement(old);
    statements_.clear();
  }
  statements_.emplace(std::string(statement), stmt);
  return stmt;
}

std::expected<detail::Outcome, Failure> Conn::Run(std::string_view statement,
                                                  const std::vector<Value>& args, detail::Kind kind,
                                                  Read read) {
  // The wait is the statement's own, so the session's setting never outlives it.
  std::string causal;
  if (read == Read::kCausal && galera_) {
    causal = "SET STATEMENT wsrep_sync_wait = 1 FOR ";
    causal += statement;
    // `causal` lives until Run returns, so this view stays valid. The prefixed text is also the
    // cache key: the local and causal forms of a query are two cached statements.
    statement = causal;
  }
  auto prepared = Prepare(statement);
  if (!prepared) return std::unexpected(prepared.error());
  MYSQL_STMT* stmt = *prepared;

  // mysql_stmt_bind_param reads as many binds as the statement has placeholders, so too few
  // arguments would make it read past the array. The statement itself is fine and stays cached.
  if (mysql_stmt_param_count(stmt) != args.size()) {
    return std::unexpected(Failure{errors::Errorf("sql: statement expects {} arguments, got {}",
                                                  mysql_stmt_param_count(stmt), args.size()),
                                   false, true});
  }
  Params params(args);
  if (!args.empty() && mysql_stmt_bind_param(stmt, params.binds.data())) {
    Failure f = StmtFailure(stmt, true);
    Forget(statement);
    return std::unexpected(f);
  }
  // The error is taken first, because Forget closes the statement that holds it.
  auto fail = [&](bool before) {
    Failure f = StmtFailure(stmt, before);
    FreeResult(stmt);
    Forget(statement);
    return std::unexpected(f);
  };
  // From here on a failure counts as possibly executed: the connection can break after the server
  // has begun the statement.
  if (nonblock::Call(mysql_, mysql_stmt_execute_start, mysql_stmt_execute_cont, stmt) != 0) {
    return fail(false);
  }

  detail::Outcome out;
  MYSQL_RES* meta = mysql_stmt_result_metadata(stmt);
  // A statement that yields no columns, such as an INSERT, has no metadata; its counts come from
  // the handle.
  if (meta == nullptr) {
    out.exec.rows_affected = mysql_stmt_affected_rows(stmt);
    out.exec.last_insert_id = mysql_stmt_insert_id(stmt);
    return out;
  }
  std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> meta_guard(meta, &mysql_free_result);
  // Brings the whole result to the client, so no unread rows block the connection even if only the
  // first is wanted. It also fills max_length for BindSlot.
  if (nonblock::Call(mysql_, mysql_stmt_store_result_start, mysql_stmt_store_result_cont, stmt) !=
      0) {
    return fail(false);
  }

  unsigned count = mysql_num_fields(meta);
  MYSQL_FIELD* fields = mysql_fetch_fields(meta);
  auto columns = std::make_shared<std::vector<std::string>>();
  // Sized once, as the binds keep addresses inside the slots.
  std::vector<Slot> slots(count);
  std::vector<MYSQL_BIND> binds(count);
  for (unsigned i = 0; i < count; ++i) {
    columns->emplace_back(fields[i].name, fields[i].name_length);
    BindSlot(binds[i], slots[i], fields[i]);
  }
  if (mysql_stmt_bind_result(stmt, binds.data())) return fail(false);
  while (true) {
    int rc = nonblock::Call(mysql_, mysql_stmt_fetch_start, mysql_stmt_fetch_cont, stmt);
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) return fail(false);
    // MYSQL_DATA_TRUNCATED cannot happen for text (buffers fit max_length); numbers are bound
    // at full width, so a flagged truncation is taken as it comes.
    std::vector<Value> values;
    values.reserve(count);
    // Copied out now, because the next fetch writes into the same slots.
    for (const Slot& slot : slots) values.push_back(SlotValue(slot));
    out.rows.emplace_back(columns, std::move(values));
    if (kind == detail::Kind::kFirstRow) break;
  }
  // Counts the stored rows, not the returned ones: with kFirstRow and five matches, out.rows holds
  // one and this is 5. Read it before the result is freed.
  out.exec.rows_affected = mysql_stmt_num_rows(stmt);
  FreeResult(stmt);
  return out;
}

// Walks through the results of every statement in the text. A failure part-way leaves the earlier
// statements executed, so failures are reported as possibly executed.
std::expected<void, Failure> Conn::RunText(std::string_view statement) {
  if (nonblock::Call(mysql_, mysql_real_query_start, mysql_real_query_cont, mysql_,
                     statement.data(), statement.size()) != 0) {
    return std::unexpected(ConnFailure(false));
  }
  while (true) {
    // Null means either no result set or an error, which mysql_errno below tells apart. A result
    // left unread would put the next command out of sync.
    if (MYSQL_RES* res =
            nonblock::Call(mysql_, mysql_store_result_start, mysql_store_result_cont, mysql_)) {
      nonblock::Call(mysql_, mysql_free_result_start, mysql_free_result_cont, res);
    }
    if (mysql_errno(mysql_) != 0) return std::unexpected(ConnFailure(false));
    // 0 means another result follows, -1 that there are no more, and a positive number an error.
    int next = nonblock::Call(mysql_, mysql_next_result_start, mysql_next_result_cont, mysql_);
    if (next < 0) return {};
    if (next > 0) return std::unexpected(ConnFailure(false));
  }
}

}  // namespace sql
