#include "lib/errors/errors.hpp"

#include <gtest/gtest.h>

namespace {

const errors::Error kNotFound = errors::New("record not found");

TEST(Errors, IsFindsTheValueThroughAnyDepthOfWrapping) {
  errors::Error wrapped =
      errors::Wrap("failed to create user", errors::Wrap("database error", kNotFound));
  EXPECT_EQ(wrapped.What(), "failed to create user: database error: record not found");
  EXPECT_TRUE(errors::Is(wrapped, kNotFound));
  EXPECT_TRUE(errors::Is(kNotFound, kNotFound));
}

TEST(Errors, IdentityIsNotTheText) {
  errors::Error same_text = errors::New("record not found");
  EXPECT_FALSE(errors::Is(same_text, kNotFound));
  EXPECT_FALSE(errors::Is(errors::Errorf("{}", kNotFound.What()), kNotFound));
  // A copy is the same value.
  errors::Error copy = kNotFound;
  EXPECT_TRUE(errors::Is(copy, kNotFound));
}

TEST(Errors, CodeIsFoundThroughWrapping) {
  errors::Error status(std::string("Not Found"), 404);
  EXPECT_EQ(status.Code(), 404);
  EXPECT_EQ(errors::Wrap("context", status).Code(), 404);
  EXPECT_EQ(kNotFound.Code(), 0);
}

}  // namespace
