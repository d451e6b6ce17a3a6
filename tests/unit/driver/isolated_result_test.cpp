// The record between the parent of an isolated run and its child: names of any bytes reach the
// child whole, and a result cut short (the child stopped while it wrote it) is no result.
#include "runner/driver/isolated_result.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using runner::detail::decode_result;
using runner::detail::decode_test_name;
using runner::detail::encode_result;
using runner::detail::encode_test_name;
using runner::detail::IsolatedResult;

TEST(IsolatedRecord, EveryNameArrivesWholeAsText) {
  std::string every_byte;
  for (int byte = 0; byte < 256; ++byte) every_byte += static_cast<char>(byte);
  for (const std::string& name : {std::string("a_test"), std::string("odd_\xff_name"), every_byte, std::string()}) {
    const std::string value = encode_test_name(name);
    EXPECT_EQ(value.find_first_not_of("0123456789abcdef"), std::string::npos) << value;
    EXPECT_EQ(decode_test_name(value), name);
  }
  EXPECT_EQ(encode_test_name("a\n"), "610a");
  for (const char* refused : {"6", "6g", "+1", " 61", "\xff\xff"}) {
    EXPECT_EQ(decode_test_name(refused), std::nullopt) << refused;
  }
}

TEST(IsolatedRecord, AResultCutShortIsNone) {
  IsolatedResult result;
  result.kind = runner::TestOutcome::Kind::failed;
  result.exec_time = runner::Duration(1500);
  result.message = "assertion failed\nwith a second line";
  const std::string text = encode_result(result);
  EXPECT_EQ(text, "1\n1500\n0\n35\nassertion failed\nwith a second line");
  const auto whole = decode_result(text);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->kind, result.kind);
  EXPECT_EQ(whole->exec_time, result.exec_time);
  EXPECT_EQ(whole->message, result.message);
  for (std::size_t cut = 0; cut < text.size(); ++cut) {
    EXPECT_EQ(decode_result(text.substr(0, cut)), std::nullopt) << cut;
  }
  EXPECT_EQ(decode_result(text + "x"), std::nullopt);
}

}  // namespace
