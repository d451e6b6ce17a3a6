/*
 * Supplies the POSIX naming rules: no executable suffix, slash alone separates.
 */
#include "locate_rules.hpp"

namespace platform::locate_rules {

const std::string_view executable_suffix = "";
const std::string_view path_separators = "/";

}  // namespace platform::locate_rules
