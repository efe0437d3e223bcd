// One client connection on its event loop. Reading and writing are callbacks on the loop; only
// the chain runs in a coroutine, made once a request has arrived whole, so an idle connection
// holds no stack, no parser and no input buffer. The phase and its deadline are what the loop's
// sweep (time limits) and the shutdown (which connections to close at once) look at.

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstring>

#include "lib/async/spawn.hpp"
#include "lib/http/failure.hpp"
#include "lib/http/server.hpp"
#include "lib/http/table.hpp"

namespace http {
namespace {

constexpr size_t kHeadRead = 4096;   // a request head usually arrives in one read
constexpr size_t kBodyRead = 65536;  // larger bodies in fewer reads
constexpr uint64_t kFileChunk = 1 << 20;

}  // namespace

void App::Server::Conn::InBuffer::Consume(size_t n) {
  begin_ += n;
  if (begin_ == end_) begin_ = end_ = 0;
}

asio::mutable_buffer App::Server::Conn::InBuffer::Prepare(size_t n) {
  if (capacity_ - end_ < n) {
    const size_t live = end_ - begin_;
    if (begin_ > 0 && capacity_ - live >= n) {
      std::memmove(data_.get(), data_.get() + begin_, live);
    } else {
      const size_t capacity = std::max(live + n, 2 * capacity_);
      auto grown = std::make_unique_for_overwrite<char[]>(capacity);
      if (live > 0) std::memcpy(grown.get(), data_.get() + begin_, live);
      data_ = std::move(grown);
      capacity_ = capacity;
    }
    begin_ = 0;
    end_ = live;
  }
  return {data_.get() + end_, n};
}

void App::Server::Conn::InBuffer::Release() {
  if (!Empty()) return;
  data_.reset();
  capacity_ = 0;
}

App::Server::Conn::Conn(Server& server, Loop& loop, tcp::socket socket)
    : server_(server), loop_(loop), socket_(std::move(socket)) {
  boost::system::error_code ec;
  remote_ip_ = socket_.remote_endpoint(ec).address().to_string();
  socket_.set_option(tcp::no_delay(true), ec);
  // Evictable from its accept on, not only once its loop starts it: under a burst the loops run
  // their starts late, and a newcomer would find no one to take the place of.
  std::lock_guard lock(loop_.idle_mu);
  waiting_since = Clock::now();
  waiting_in = &loop_.heads;
  loop_.heads.push_back(*this);
}

App::Server::Conn::~Conn() {
  LeaveWaitList();
  if (loop_hook.is_linked()) loop_.conns.erase(loop_.conns.iterator_to(*this));
  server_.ConnectionEnded();
}

void App::Server::Conn::Start() {
  loop_.conns.push_back(*this);
  if (!LeaveWaitList() || server_.draining) return Close();  // evicted before it started
  Deadline(server_.app.config_.header_timeout);
  ReadRequest();
}

void App::Server::Conn::Close() {
  if (Closed()) return;
  phase_ = Phase::kClosed;
  deadline_ = Clock::time_point::max();
  LeaveWaitList();
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_both, ec);
  socket_.close(ec);
}

bool App::Server::Conn::InFlight() const {
  return phase_ == Phase::kBody || phase_ == Phase::kHandling || phase_ == Phase::kWriting;
}

void App::Server::Conn::Expire(Clock::time_point now) {
  if (now >= deadline_) Close();
}

void App::Server::Conn::Evict() {
  if (phase_ == Phase::kIdle || phase_ == Phase::kHead) Close();
}

// The head deadline is already set: from the accept, or from the first byte after idling.
void App::Server::Conn::ReadRequest() {
  phase_ = Phase::kHead;
  EnterWaitList(loop_.heads);
  parser_.emplace(server_.limits);
  Parse();
}

void App::Server::Conn::Parse() {
  if (!in_.Empty()) in_.Consume(parser_->Feed(in_.Data()));
  // A head that is complete (or refused) no longer waits; one the eviction chose goes.
  if (phase_ == Phase::kHead && parser_->state() != RequestParser::State::kHead &&
      !LeaveWaitList()) {
    return Close();
  }
  switch (parser_->state()) {
    case RequestParser::State::kFault: return Fault(parser_->fault());
    case RequestParser::State::kDone: return OnRequest();
    case RequestParser::State::kBody:
      if (phase_ == Phase::kHead) {
        phase_ = Phase::kBody;
        Deadline(server_.app.config_.io_timeout);
        if (parser_->ExpectsContinue()) return SendContinue();
      }
      return ReadMore();
    case RequestParser::State::kHead: return ReadMore();
  }
}

void App::Server::Conn::ReadMore() {
  const auto room = in_.Prepare(phase_ == Phase::kBody ? kBodyRead : kHeadRead);
  socket_.async_read_some(room,
                          [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                            if (ec || self->Closed()) return self->Close();
                            self->in_.Commit(n);
                            if (self->phase_ == Phase::kBody)
                              self->Deadline(self->server_.app.config_.io_timeout);
                            self->Parse();
                          });
}

void App::Server::Conn::SendContinue() {
  static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
  asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                    [self = shared_from_this()](boost::system::error_code ec, size_t) {
                      if (ec || self->Closed()) return self->Close();
                      self->ReadMore();
                    });
}

void App::Server::Conn::OnRequest() {
  phase_ = Phase::kHandling;
  deadline_ = Clock::time_point::max();  // a running handler is never cut
  const unsigned version = parser_->Version();
  const bool keep_alive = parser_->KeepAlive();
  Request request = parser_->Take();
  parser_.reset();
  request.remote_ip = remote_ip_;
  async::Spawn(socket_.get_executor(), [self = shared_from_this(), request = std::move(request),
                                        version, keep_alive] {
    Response reply = self->server_.app.Serve(request);
    self->Write(Serialize(std::move(reply), version, keep_alive && !self->server_.draining,
                          request.method == "HEAD"));
  });
}

// A request the parser refused: answered through the error handler, then the connection ends.
void App::Server::Conn::Fault(const ParseFault& fault) {
  const errors::Error err = StatusError(fault.status, fault.message);
  parser_.reset();
  Request request;
  request.remote_ip = remote_ip_;
  Ctx c(request, server_.app);
  AnswerError(c, server_.app.table_->error_handler, err);
  FinishReply(c.response(), *server_.app.table_);
  lingering_ = true;
  Write(Serialize(std::move(c.response()), 11, false, false));
}

void App::Server::Conn::Write(Outgoing out) {
  if (Closed()) return;
  phase_ = Phase::kWriting;
  Deadline(server_.app.config_.io_timeout);
  out_ = std::move(out);
  written_ = 0;
  file_sent_ = 0;
  WriteSome();
}

// Written piece by piece rather than with one composed write, so that every piece that leaves
// renews the deadline: only a reader that takes nothing for a whole io_timeout is cut.
void App::Server::Conn::WriteSome() {
  const std::string_view head = out_.head;
  const std::string_view body = out_.shared ? std::string_view(*out_.shared) : out_.body;
  if (written_ >= head.size() + body.size()) {
    return out_.file.file ? SendFileSome() : OnWritten();
  }
  std::array<asio::const_buffer, 2> pieces;
  if (written_ < head.size()) {
    pieces = {asio::buffer(head.substr(written_)), asio::buffer(body)};
  } else {
    pieces = {asio::buffer(body.substr(written_ - head.size())), asio::const_buffer()};
  }
  socket_.async_write_some(pieces,
                           [self = shared_from_this()](boost::system::error_code ec, size_t n) {
                             if (ec || self->Closed()) return self->Close();
                             self->written_ += n;
                             self->Deadline(self->server_.app.config_.io_timeout);
                             self->WriteSome();
                           });
}

// The file goes from the page cache to the socket without passing through this process.
void App::Server::Conn::SendFileSome() {
  const FileRegion& region = out_.file;
  if (file_sent_ >= region.length) return OnWritten();
  socket_.native_non_blocking(true);
  off_t offset = static_cast<off_t>(region.offset + file_sent_);
  const size_t chunk = static_cast<size_t>(std::min(region.length - file_sent_, kFileChunk));
  ssize_t n;
  do {
    n = ::sendfile(socket_.native_handle(), region.file->fd(), &offset, chunk);
  } while (n < 0 && errno == EINTR);
  if (n > 0) {
    file_sent_ += static_cast<uint64_t>(n);
    Deadline(server_.app.config_.io_timeout);
  } else if (n == 0 || errno != EAGAIN) {
    return Close();  // the file shrank, or the socket failed: the promised length cannot be kept
  }
  // Wait for room in the socket; this also lets the loop serve others between chunks.
  socket_.async_wait(tcp::socket::wait_write,
                     [self = shared_from_this()](boost::system::error_code ec) {
                       if (ec || self->Closed()) return self->Close();
                       self->SendFileSome();
                     });
}

void App::Server::Conn::OnWritten() {
  const bool close = out_.close || server_.draining;
  out_ = Outgoing{};
  if (lingering_) return Linger();
  if (close) return Close();
  Deadline(server_.app.config_.header_timeout);
  // A pipelined request already waiting is read at once.
  if (!in_.Empty()) return ReadRequest();
  Idle();
}

// Idle connections hold no read buffer or parser: they wait for readability first.
void App::Server::Conn::Idle() {
  in_.Release();
  phase_ = Phase::kIdle;
  Deadline(server_.app.config_.idle_timeout);
  if (!EnterWaitList(loop_.idle)) return Close();
  socket_.async_wait(tcp::socket::wait_read,
                     [self = shared_from_this()](boost::system::error_code ec) {
                       if (!self->LeaveWaitList() || ec || self->Closed()) return self->Close();
                       self->Deadline(self->server_.app.config_.header_timeout);
                       self->ReadRequest();
                     });
}

bool App::Server::Conn::EnterWaitList(WaitList& list) {
  std::lock_guard lock(loop_.idle_mu);
  // The shutdown's drain runs on this loop too: a connection idling after it sees the flag.
  if (server_.draining) return false;
  if (waiting_in != nullptr) waiting_in->erase(waiting_in->iterator_to(*this));
  waiting_since = Clock::now();
  evicted = false;
  waiting_in = &list;
  list.push_back(*this);
  return true;
}

bool App::Server::Conn::LeaveWaitList() {
  std::lock_guard lock(loop_.idle_mu);
  if (waiting_in != nullptr) waiting_in->erase(waiting_in->iterator_to(*this));
  waiting_in = nullptr;
  return !evicted;
}

// After an early answer the client may still be sending; closing with unread data would reset
// the connection and lose the reply, so stop sending and drain until the client closes.
void App::Server::Conn::Linger() {
  boost::system::error_code ec;
  socket_.shutdown(tcp::socket::shutdown_send, ec);
  // Nothing more will be answered here, so a shutdown need not wait for this client.
  phase_ = Phase::kLinger;
  Deadline(server_.app.config_.header_timeout);
  if (server_.draining) return Close();
  Drain();
}

void App::Server::Conn::Drain() {
  in_.Consume(in_.Data().size());
  socket_.async_read_some(in_.Prepare(kHeadRead),
                          [self = shared_from_this()](boost::system::error_code ec, size_t) {
                            if (ec || self->Closed()) return self->Close();
                            self->Drain();
                          });
}

}  // namespace http
