#pragma once
// Test certificates made at run time: a CA, a server certificate it signs for "localhost" and
// 127.0.0.1, one it signs for another name, and one for "localhost" signed by an unknown CA.

#include <string>

namespace smtptest {

struct KeyPair {
  std::string cert_file;
  std::string key_file;
};

struct TestPki {
  std::string ca_file;  // the trusted CA certificate
  KeyPair server;       // verifies for localhost / 127.0.0.1
  KeyPair wrong_name;   // signed by the CA, issued for "other.invalid"
  KeyPair untrusted;    // issued for localhost / 127.0.0.1 by a CA nobody trusts
};

// Writes the PEM files into a new temporary folder; throws on failure (a broken test setup).
TestPki MakeTestPki();

}  // namespace smtptest
