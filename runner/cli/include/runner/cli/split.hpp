#pragma once
// Splits the argument list into options, option values and free arguments, by the option
// table. Knows nothing about what the options mean.

#include <cstddef>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "runner/cli/option_table.hpp"

namespace runner {

struct OptionMatches {
  std::vector<std::size_t> counts;               // per table row: how often it was given
  std::vector<std::vector<std::string>> values;  // per table row: its values in order
  std::vector<std::string> free;                 // the free arguments in order

  bool present(Opt row) const { return counts[static_cast<std::size_t>(row)] > 0; }
  // The first value of a value option, or nullptr when it was not given.
  const std::string* value(Opt row) const {
    const auto& v = values[static_cast<std::size_t>(row)];
    return v.empty() ? nullptr : &v.front();
  }
  const std::vector<std::string>& all_values(Opt row) const { return values[static_cast<std::size_t>(row)]; }
};

struct SplitError {
  std::string message;
};

// `args` holds the arguments after the program's name. The first fault ends the split.
std::variant<OptionMatches, SplitError> split_arguments(std::span<const std::string> args,
                                                        std::span<const OptionSpec> table);

}  // namespace runner
