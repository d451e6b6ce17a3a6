#include "platform/args.hpp"
#include "platform/text.hpp"

namespace platform {

// The arguments are argv's bytes. Every argument comes back (lossily where it must), and the
// first one that is not UTF-8 is reported.
ProcessArguments process_arguments(int argc, char** argv) {
  ProcessArguments result;
  result.args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc && argv && argv[i]; ++i) {
    std::string_view bytes(argv[i]);
    if (is_valid_utf8(bytes)) {
      result.args.emplace_back(bytes);
      continue;
    }
    result.args.push_back(lossy_utf8(bytes));
    if (!result.error) result.error = ArgumentError{static_cast<std::size_t>(i), result.args.back()};
  }
  return result;
}

}  // namespace platform
