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

TEST(Errors, ArgsTravelWithTheValueThroughWrapping) {
  const errors::Error detailed = errors::WithArgs(kNotFound, {"name", "128"});
  EXPECT_EQ(detailed.What(), "record not found: name, 128");
  EXPECT_TRUE(errors::Is(detailed, kNotFound));
  const errors::Error wrapped = errors::Wrap("database error", detailed);
  EXPECT_EQ(wrapped.Args(), (std::vector<std::string>{"name", "128"}));
  EXPECT_TRUE(kNotFound.Args().empty());
}

}  // namespace
