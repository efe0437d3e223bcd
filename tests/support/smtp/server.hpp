#pragma once
// A scriptable SMTP server for tests, on a loopback address and an ephemeral port. It serves
// one connection at a time on its own thread and records each dialogue.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace smtptest {

struct ServerOptions {
  std::string bind_address = "127.0.0.1";
  uint16_t port = 0;         // 0: an ephemeral one
  bool silent = false;       // accept but never greet, to exercise the client's reply limit
  bool refuse_ehlo = false;  // answer EHLO with 502 so that the client falls back to HELO
  bool starttls = false;     // needs cert_file and key_file
  bool auth = true;          // list "AUTH PLAIN"
  bool eightbitmime = false;
  bool smtputf8 = false;
  std::string cert_file;
  std::string key_file;
  std::string rcpt_reply = "250 OK";  // e.g. "550 5.1.1 no such user" to refuse the recipient
  std::string quit_reply = "221 bye";  // empty: close the connection without a reply
  // Never answer this command ("MAIL", "RCPT", "DATA", "QUIT"; "." for the end of the data,
  // "354" to stop reading once DATA is answered) and wait until the client gives up.
  std::string stall_on;
};

struct Session {
  std::vector<std::string> commands;  // every line received outside DATA, without CR LF
  bool tls = false;                   // the TLS handshake completed
  std::string auth_plain;             // decoded PLAIN response: authzid \0 user \0 password
  std::string mail_from;              // everything after "MAIL FROM:"
  std::vector<std::string> rcpt_to;   // everything after "RCPT TO:"
  std::string data;                   // DATA as received, including the end-of-data line
};

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const noexcept { return port_; }
  // Waits (up to a generous safety limit) until n dialogues have ended; returns all ended ones.
  std::vector<Session> WaitSessions(size_t n);
  // Every dialogue that started before this call, once ended: a probe connection is served
  // after them (connections are served in order) and left out of the result.
  std::vector<Session> Drain();
  // Waits (up to the same limit) until the data of n messages has arrived, answered or not.
  bool WaitMessages(size_t n);

 private:
  struct Impl;
  void Loop();

  ServerOptions options_;
  std::unique_ptr<Impl> impl_;
  uint16_t port_ = 0;
  std::mutex mu_;
  std::condition_variable ended_;
  std::vector<Session> sessions_;
  size_t messages_ = 0;
  std::thread thread_;
};

}  // namespace smtptest
