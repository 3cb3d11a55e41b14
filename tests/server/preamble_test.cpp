// The login preamble's fields as the server reads them: the two initial bytes however they are
// split, a field past its kept length, and the reads that never pass the preamble's end.
#include "server/preamble.h"

#include <gtest/gtest.h>

#include <string>

namespace {

void feed(LoginPreamble& preamble, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size() && !preamble.complete();) {
    const auto count = static_cast<size_t>(preamble.wanted());
    ASSERT_GE(count, 1u);
    preamble.take(reinterpret_cast<const uint8_t*>(bytes.data() + at),
                  static_cast<int32_t>(std::min(count, bytes.size() - at)));
    at += count;
  }
}

TEST(LoginPreamble, FieldsAndTheirKeptLength) {
  const std::string longUser(2000, 'u');
  LoginPreamble preamble;
  EXPECT_EQ(preamble.wanted(), 2);
  EXPECT_STREQ(preamble.label(), "read(Initial 0):");
  feed(preamble, std::string(1, '\0'));
  EXPECT_EQ(preamble.wanted(), 1) << "the initial field's second byte";
  feed(preamble, std::string(1, '\0') + longUser + '\0' + "pw");
  EXPECT_FALSE(preamble.complete());
  EXPECT_STREQ(preamble.label(), "read(password):");
  feed(preamble, std::string(1, '\0') + "exec srv -d mydb" + '\0' + "next request");
  EXPECT_TRUE(preamble.complete());
  EXPECT_EQ(preamble.wanted(), 0);
  EXPECT_EQ(preamble.user(), longUser.substr(0, LoginPreamble::kKept));
  EXPECT_STREQ(preamble.password(), "pw");
  EXPECT_STREQ(preamble.commandLine(), "exec srv -d mydb");
}

}  // namespace
