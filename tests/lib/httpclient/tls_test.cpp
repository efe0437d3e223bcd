// HTTPS peers are verified: a certificate from an unknown authority, or issued for another
// name, ends the transfer before any request is sent.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lib/httpclient/httpclient.hpp"
#include "tests/support/smtp/certs.hpp"

namespace {

// Serves one HTTPS connection with the given certificate; `answered` says whether the
// handshake completed and a request came in.
class TlsOnce {
 public:
  explicit TlsOnce(const smtptest::KeyPair& keys) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, keys.cert_file.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, keys.key_file.c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 1);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TlsOnce() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  std::string URL() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool answered() const { return answered_; }

 private:
  void Serve() {
    // A refused handshake leaves this side writing to a closed socket: only this thread may
    // ignore that, so a SIGPIPE raised by the client would still end the test.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    SSL* ssl = SSL_new(ctx_);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      char buf[4096];
      if (SSL_read(ssl, buf, sizeof buf) > 0) {
        answered_ = true;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\ntls ok";
        SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
      }
      SSL_shutdown(ssl);
    }
    SSL_free(ssl);
    ::close(fd);
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> answered_{false};
  std::thread thread_;
};

TEST(HttpClientTls, OnlyAPeerWithATrustedCertificateForItsNameIsSpokenTo) {
  const smtptest::TestPki pki = smtptest::MakeTestPki();
  struct Case {
    std::string name;
    smtptest::KeyPair keys;
    std::string ca_file;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"trusted", pki.server, pki.ca_file, true},
                                         {"unknown authority", pki.untrusted, pki.ca_file, false},
                                         {"another name", pki.wrong_name, pki.ca_file, false},
                                         {"system authorities only", pki.server, "", false}}) {
    TlsOnce server(c.keys);
    httpclient::Request r;
    r.url = server.URL();
    r.ca_file = c.ca_file;
    auto reply = httpclient::Do(r);
    EXPECT_EQ(reply.has_value(), c.ok) << c.name << ": " << (reply ? "" : reply.error().What());
    EXPECT_EQ(server.answered(), c.ok) << c.name;
    if (reply) {
      EXPECT_EQ(reply->body, "tls ok");
    }
  }
}

}  // namespace
