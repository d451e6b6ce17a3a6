#include <windows.h>
#include <shellapi.h>

#include "platform/args.hpp"
#include "platform/text.hpp"
#include "win_text.hpp"

namespace platform {

// The arguments come from the wide command line, whatever argv holds (argv went through the
// ANSI code page and may have lost characters). An unpaired surrogate makes an argument
// invalid text; the first such argument is reported.
ProcessArguments process_arguments(int argc, char** argv) {
  ProcessArguments result;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) {
    for (int i = 0; i < argc && argv && argv[i]; ++i) result.args.push_back(lossy_utf8(argv[i]));
    return result;
  }
  result.args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    bool valid = true;
    result.args.push_back(detail::utf16_to_utf8(std::wstring_view(wide[i]), &valid));
    if (!valid && !result.error) {
      result.error = ArgumentError{static_cast<std::size_t>(i), result.args.back()};
    }
  }
  ::LocalFree(wide);
  return result;
}

}  // namespace platform
