// The catalogue reply on the real binary: compressed when the client accepts it, to the very
// bytes an uncompressed reply holds.

#include "tests/e2e/admin_fixture.hpp"
#include "tests/support/decompress/decompress.hpp"

namespace e2e {
namespace {

using CatalogueReply = AdminFixture;

TEST_F(CatalogueReply, TravelsCompressedWhenAccepted) {
  StartService();
  for (const char* target : {"/api/v1/translations?lang_id=1", "/api/v1/translations?lang_id=2"}) {
    const http_client::Reply plain = Do("GET", target, {{"Accept-Encoding", "identity"}});
    ASSERT_EQ(plain.status, 200) << plain.body;
    ASSERT_GT(plain.body.size(), 10000u);
    EXPECT_EQ(plain.Header("Vary"), "Accept-Encoding");
    for (const std::string coding : {"br", "gzip"}) {
      for (int twice = 0; twice < 2; ++twice) {  // the second from the kept copy
        const http_client::Reply r = Do("GET", target, {{"Accept-Encoding", coding}});
        EXPECT_EQ(r.status, 200) << target;
        EXPECT_EQ(r.Header("Content-Encoding"), coding) << target;
        EXPECT_EQ(r.Header("Vary"), "Accept-Encoding") << target;
        EXPECT_LT(r.body.size(), plain.body.size() / 2) << target << " " << coding;
        EXPECT_TRUE(decompress::Decode(coding, r.body) == plain.body) << target << " " << coding;
      }
    }
  }
}

}  // namespace
}  // namespace e2e
