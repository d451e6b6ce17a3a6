// The lossy conversion against a plain reference: the same text for any bytes, always valid
// UTF-8, valid input unchanged, and the appending form equal to the plain one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "platform/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string out = platform::lossy_utf8(in);
  const std::string expected = fuzz::reference_lossy(in);
  fuzz::check(out == expected, "lossy_utf8 differs from the reference", in);
  fuzz::check(fuzz::reference_valid_utf8(out), "lossy_utf8 output is not valid UTF-8", in);
  fuzz::check(platform::is_valid_utf8(out), "is_valid_utf8 refuses the converted text", in);

  const bool valid = fuzz::reference_valid_utf8(in);
  fuzz::check(platform::is_valid_utf8(in) == valid, "is_valid_utf8 differs from the reference", in);
  if (valid) fuzz::check(out == in, "valid input changed", in);

  // Appending to text that is already there keeps it and adds the same conversion.
  std::string appended = "prefix\xC3";
  appended.resize(6);
  platform::append_lossy_utf8(appended, in);
  fuzz::check(appended.compare(0, 6, "prefix") == 0 && appended.substr(6) == out,
              "append_lossy_utf8 differs from lossy_utf8", in);
  return 0;
}
