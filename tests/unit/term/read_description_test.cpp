// Reading compiled descriptions: both layouts, every check with its exact message, and files
// that are not plain files.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiled_file.hpp"
#include "platform/fs.hpp"
#include "platform/tempdir.hpp"
#include "runner/term/description.hpp"

namespace runner {
namespace {

using runner::testing::CompiledFile;

// Success becomes the text "read fine", so one string comparison covers both outcomes and a bad
// file that is accepted shows up as a mismatch.
std::string error_of(const std::string& bytes) {
  auto result = read_description(bytes);
  return result ? "read fine" : result.error().message;
}

// A file with a capability in every section, in the given layout.
CompiledFile full_file(std::uint16_t magic) {
  // Magic 0432 selects 16-bit numbers and 01036 selects 32-bit ones, so the special values below
  // are chosen to suit the width.
  CompiledFile f;
  f.magic = magic;
  f.names = "xt|xt-like|an example terminal";
  f.booleans = {1, 0, 2, 0, 1};  // only exactly 1 counts: "bw" and "xenl"
  // 0x1000000 does not fit in 16 bits, so the wide file shows that all four bytes of a number are
  // read.
  f.number_at(0, 80).number_at(2, 24).number_at(13, magic == 01036 ? 0x1000000 : 256);
  f.number_at(14, magic == 01036 ? 0xFFFFFFFDu : 0xFFFD);  // neither absent nor cancelled: stored
  f.number_at(15, magic == 01036 ? 0xFFFFFFFEu : 0xFFFE);  // cancelled ("ncv@"): absent
  f.string_at(39, "\x1b[m").string_at(359, "\x1b[3%p1%dm");
  f.offsets[1] = 0xFFFE;  // present and empty
  f.offsets[7] = 0xFFFF;  // absent
  return f;
}

TEST(ReadDescription, ReadsEverySectionInBothLayouts) {
  for (std::uint16_t magic : {std::uint16_t{0432}, std::uint16_t{01036}}) {
    SCOPED_TRACE(magic);
    auto result = read_description(full_file(magic).bytes());
    ASSERT_TRUE(result) << result.error().message;
    const TermDescription& d = result.value();
    EXPECT_EQ(d.names, (std::vector<std::string>{"xt", "xt-like", "an example terminal"}));
    EXPECT_EQ(d.booleans, (std::set<std::string>{"bw", "xenl"}));
    const bool wide = magic == 01036;
    // Whole maps are compared, so an entry that should have been left out, such as the cancelled
    // number 15, fails the test as well as one that is lost.
    EXPECT_EQ(d.numbers, (std::map<std::string, std::uint32_t>{
                             {"cols", 80}, {"lines", 24},
                             {"colors", wide ? 0x1000000u : 256u},
                             {"pairs", wide ? 0xFFFFFFFDu : 0xFFFDu}}));
    EXPECT_EQ(d.strings, (std::map<std::string, std::string>{
                             {"bell", ""}, {"sgr0", "\x1b[m"}, {"setaf", "\x1b[3%p1%dm"}}));
  }
}

TEST(ReadDescription, PaddingFollowsAnOddNamesAndBooleansLength) {
  // Numbers start at an even offset, so a padding byte follows when the names with their NUL plus
  // the booleans come to an odd length. "ab" takes 3 bytes and is padded with 0 or 2 booleans;
  // "abc" takes 4 and is padded with 1. A wrong skip would shift the numbers by one byte.
  for (std::string names : {"ab", "abc"}) {
    for (std::size_t bools : {0u, 1u, 2u}) {
      CompiledFile f;
      f.names = names;
      f.booleans.assign(bools, 1);
      f.number_at(13, 8);
      auto result = read_description(f.bytes());
      ASSERT_TRUE(result) << names << " " << bools << ": " << result.error().message;
      EXPECT_EQ(result.value().numbers.at("colors"), 8u) << names << " " << bools;
    }
  }
}

TEST(ReadDescription, MinusOneCountsAsZeroAndAShortStringTableIsReadAsFarAsItGoes) {
  CompiledFile f;
  f.names = "t";
  f.string_at(39, "A");
  // The fields are the sizes of names, booleans, numbers, string offsets and string table. Names
  // take "t" and its NUL, 40 offsets just reach index 39, and the table really holds the two bytes
  // "A" and NUL, not 100.
  f.header = std::array<std::int16_t, 5>{2, -1, -1, 40, 100};  // table declared longer
  auto result = read_description(f.bytes());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result.value().strings.at("sgr0"), "A");
  EXPECT_TRUE(result.value().numbers.empty());
}

TEST(ReadDescription, TheExtendedSectionAfterTheTableIsIgnored) {
  // The header still declares the table's own size, so these nine bytes lie past its end. The
  // explicit length leaves out the literal's closing NUL.
  std::string bytes = full_file(0432).bytes() + std::string("\x01\x02garbage", 9);
  EXPECT_EQ(error_of(bytes), "read fine");
}

// One broken file and the exact message it must give. The bytes come from a function, so each file
// is built when its test runs and not when the tests are registered.
struct Malformed {
  const char* what;
  std::function<std::string()> bytes;
  std::string message;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in place of
// the raw bytes of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

class MalformedFile : public ::testing::TestWithParam<Malformed> {};

TEST_P(MalformedFile, FailsWithItsMessage) { EXPECT_EQ(error_of(GetParam().bytes()), GetParam().message); }

// Sets the five header fields by hand, whatever the sections behind them hold.
CompiledFile with_header(std::array<std::int16_t, 5> header) {
  CompiledFile f;
  f.header = header;
  return f;
}

// Shared by the test on cut bytes and the one on a cut file, which must give the same text.
const std::string kEof = "end of file";

// The magic number is reported in octal, so 0xFFFF shows as 177777. Rows with several faults fix
// the order of the checks: lengths below -1 come first, then the names size, then booleans,
// numbers and string offsets. The limits are 44, 39 and 414: the row with 40 numbers gets past its
// 44 booleans, and the row with 415 strings past its 39 numbers. A names size of -1 counts as zero
// and is refused as too small.
INSTANTIATE_TEST_SUITE_P(Checks, MalformedFile, ::testing::Values(
    Malformed{"magic 0o433", [] { CompiledFile f; f.magic = 0433; return f.bytes(); },
              "invalid magic number, found 433"},
    Malformed{"magic 0", [] { return std::string(12, '\0'); }, "invalid magic number, found 0"},
    Malformed{"magic 0xFFFF", [] { CompiledFile f; f.magic = 0xFFFF; return f.bytes(); },
              "invalid magic number, found 177777"},
    Malformed{"length -2", [] { return with_header({19, 0, 0, 0, -2}).bytes(); },
              "incompatible file: length fields must be  >= -1"},
    Malformed{"length -2 wins over names 0", [] { return with_header({0, -2, 0, 0, 0}).bytes(); },
              "incompatible file: length fields must be  >= -1"},
    Malformed{"names 0", [] { return with_header({0, 0, 0, 0, 0}).bytes(); },
              "incompatible file: names field must be at least 1 byte wide"},
    Malformed{"names -1", [] { return with_header({-1, 45, 0, 0, 0}).bytes(); },
              "incompatible file: names field must be at least 1 byte wide"},
    Malformed{"45 booleans", [] { return with_header({19, 45, 40, 415, 0}).bytes(); },
              "incompatible file: more booleans than expected"},
    Malformed{"40 numbers", [] { return with_header({19, 44, 40, 415, 0}).bytes(); },
              "incompatible file: more numbers than expected"},
    Malformed{"415 strings", [] { return with_header({19, 44, 39, 415, 0}).bytes(); },
              "incompatible file: more string offsets than expected"},
    Malformed{"names not UTF-8", [] { CompiledFile f; f.names = "bad\xff|x"; return f.bytes(); },
              "input not utf-8"},
    Malformed{"names without NUL", [] {
                CompiledFile f;
                f.names = "abc";
                std::string b = f.bytes();
                // The header takes 12 bytes, the magic number and five fields of two bytes each.
                // "abc" fills bytes 12 to 14, so byte 15 is its NUL.
                b[12 + 3] = 'x';
                return b;
              },
              "incompatible file: missing null terminator for names section"},
    Malformed{"offset at table end", [] {
                CompiledFile f;
                f.string_at(0, "ab");
                // The table is "ab" and a NUL, bytes 0 to 2, so offset 3 is the first one outside
                // it.
                f.offsets[0] = 3;
                return f.bytes();
              },
              "invalid file: missing NUL in string_table"},
    Malformed{"offset beyond table", [] {
                CompiledFile f;
                f.string_at(0, "ab");
                // Negative as a signed 16-bit value, yet not treated as absent the way 0xFFFF is:
                // it counts as an offset far past the table and is an error.
                f.offsets[0] = 0x8000;
                return f.bytes();
              },
              "invalid file: missing NUL in string_table"},
    Malformed{"no NUL after offset", [] {
                CompiledFile f;
                f.string_at(0, "ab");
                // The offset itself is good, but the string now runs to the end of the table
                // without a NUL.
                f.table.pop_back();
                return f.bytes();
              },
              "invalid file: missing NUL in string_table"},
    Malformed{"NUL cut off by the declared table size", [] {
                CompiledFile f;
                f.string_at(0, "ab");
                // Taken after the string is added, so the other fields match the contents.
                // Declaring 2 of the 3 table bytes leaves the NUL in the file but outside the
                // table.
                f.header = f.fields();
                (*f.header)[4] = 2;
                return f.bytes();
              },
              "invalid file: missing NUL in string_table"}));

// Every cut of a valid file before its string table is a read error.
TEST(ReadDescription, AFileCutShortGivesTheEndOfFileError) {
  CompiledFile f = full_file(0432);
  f.names = "ab";  // odd names + booleans: the padding byte is there too
  const std::string bytes = f.bytes();
  // The string table comes last in the file, so taking its size off the total gives its start.
  const std::size_t table_start = bytes.size() - f.table.size();
  // Starts with the empty file. Cuts inside the table are left out because a short table is
  // accepted and read as far as it goes.
  for (std::size_t len = 0; len < table_start; ++len) {
    EXPECT_EQ(error_of(bytes.substr(0, len)), kEof) << "cut at " << len << " of " << bytes.size();
  }
}

TEST(ReadDescriptionFile, ReadsARegularFileAndRefusesEverythingElse) {
  auto dir = platform::TempDir::create();
  ASSERT_TRUE(dir);
  const std::string file = platform::join_path(dir.value().path(), "xt");
  ASSERT_FALSE(platform::write_file(file, full_file(01036).bytes()));
  auto good = read_description_file(file);
  ASSERT_TRUE(good) << good.error().message;
  EXPECT_EQ(good.value().names.front(), "xt");

  EXPECT_FALSE(read_description_file(dir.value().path()));                        // a directory
  EXPECT_FALSE(read_description_file(platform::join_path(dir.value().path(), "none")));
  // Thirty bytes hold the 12-byte header and 18 of the 31 bytes of names, so the file ends inside
  // the names section.
  ASSERT_FALSE(platform::write_file(file, full_file(0432).bytes().substr(0, 30)));
  auto cut = read_description_file(file);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().message, kEof);
}

TEST(BuiltinDescription, IsTheCygwinOne) {
  // This is the description used under mintty when TERM is set but gives no readable description.
  // Its setaf turns colour 2 into "\x1b[32m".
  const TermDescription d = builtin_cygwin_description();
  EXPECT_EQ(d.names, std::vector<std::string>{"cygwin"});
  EXPECT_TRUE(d.booleans.empty());
  EXPECT_EQ(d.numbers, (std::map<std::string, std::uint32_t>{{"colors", 8}}));
  // The whole map is compared, so a string added to the built-in description has to be added here
  // too.
  EXPECT_EQ(d.strings, (std::map<std::string, std::string>{{"sgr0", "\x1b[0m"},
                                                           {"bold", "\x1b[1m"},
                                                           {"setaf", "\x1b[3%p1%dm"},
                                                           {"setab", "\x1b[4%p1%dm"}}));
}

}  // namespace
}  // namespace runner
