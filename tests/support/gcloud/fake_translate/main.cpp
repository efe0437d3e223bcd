// A fake Cloud Translation for local runs without Google credentials: the translation stand-in
// as a program. It writes a service-account file whose token address is its own, prints its
// address, and "translates" by marking every text node as a fake translation, until SIGINT or
// SIGTERM.
//
//   norvo_fake_translate -credentials FILE [-delay 250ms] [-break TEXT]

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "lib/flags/flags.hpp"
#include "tests/support/gcloud/translation_stand_in.hpp"

int main(int argc, char** argv) {
  std::string credentials, broken;
  std::chrono::nanoseconds delay{};
  flags::FlagSet set("norvo_fake_translate");
  set.String("credentials", &credentials, "",
             "where to write the service-account file that leads to this fake (required)");
  set.Duration("delay", &delay, std::chrono::milliseconds(250),
               "how long each translation takes, so that progress can be watched");
  set.String("break", &broken, "",
             "texts holding this get a reply with broken mark-up, which fails its product");
  if (const auto parsed = set.Parse(argc, argv); parsed != flags::ParseResult::kOk) {
    return parsed == flags::ParseResult::kHelp ? 0 : 2;
  }
  if (credentials.empty()) {
    std::cerr << "norvo_fake_translate: -credentials is required\n" << set.Usage();
    return 2;
  }

  // Blocked before the server's threads start, so that they inherit the mask and only the wait
  // below takes the signals.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  gcloudtest::TranslationStandIn fake;
  if (fake.server().port() == 0) {
    std::cerr << "norvo_fake_translate: cannot listen\n";
    return 1;
  }
  try {
    fake.WriteCredentials(credentials);
  } catch (const std::exception& e) {
    std::cerr << "norvo_fake_translate: " << e.what() << "\n";
    return 1;
  }
  fake.SetTextTranslator([](std::string_view text) { return gcloudtest::FakeTranslation(text); });
  const auto each = std::chrono::duration_cast<std::chrono::milliseconds>(delay);
  fake.SetFaults([each, broken](const gcloudtest::TranslateCall& call, size_t) {
    gcloudtest::Fault fault = gcloudtest::Fault::Slow(each);
    for (const std::string& c : call.contents) {
      fault.broken = fault.broken || (!broken.empty() && c.find(broken) != std::string::npos);
    }
    return fault;
  });
  // Recorded calls are of no use here; dropping them keeps a long run small.
  fake.SetRecording(false);

  std::cout << "fake Cloud Translation listening on " << fake.BaseURL() << std::endl;
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
