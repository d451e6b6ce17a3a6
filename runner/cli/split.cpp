#include "runner/cli/split.hpp"

#include <optional>
#include <string_view>

namespace runner {
namespace {

constexpr std::size_t no_row = static_cast<std::size_t>(-1);

// Length of the UTF-8 sequence that starts with `lead`; a stray byte counts as one, so a
// malformed argument still yields a name to report instead of derailing the scan.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  return 1;
}

// The first character of `text` (non-empty), never reaching past its end.
std::string_view first_character(std::string_view text) {
  const std::size_t n = sequence_length(static_cast<unsigned char>(text.front()));
  return text.substr(0, n <= text.size() ? n : 1);
}

bool is_one_character(std::string_view text) { return !text.empty() && first_character(text).size() == text.size(); }

class Splitter {
 public:
  Splitter(std::span<const std::string> args, std::span<const OptionSpec> table) : args_(args), table_(table) {
    matches_.counts.assign(table.size(), 0);
    matches_.values.assign(table.size(), {});
  }

  std::variant<OptionMatches, SplitError> run() {
    while (next_ < args_.size()) {
      const std::string& arg = args_[next_++];
      if (arg == "--") {
        for (; next_ < args_.size(); ++next_) matches_.free.push_back(args_[next_]);
        break;
      }
      if (arg.empty() || arg == "-" || arg.front() != '-') {
        matches_.free.push_back(arg);
      } else if (arg.size() > 2 && arg[1] == '-') {
        if (!long_option(std::string_view(arg).substr(2))) return SplitError{error_};
      } else if (!short_group(std::string_view(arg).substr(1))) {
        return SplitError{error_};
      }
    }
    if (!check_repeats()) return SplitError{error_};
    return std::move(matches_);
  }

 private:
  std::size_t find_short(std::string_view name) const {
    for (std::size_t i = 0; i < table_.size(); ++i)
      if (!table_[i].short_name.empty() && table_[i].short_name == name) return i;
    return no_row;
  }

  std::size_t find_long(std::string_view name) const {
    for (std::size_t i = 0; i < table_.size(); ++i)
      if (!table_[i].long_name.empty() && table_[i].long_name == name) return i;
    return no_row;
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool unrecognized(std::string_view name) { return fail("Unrecognized option: '" + std::string(name) + "'"); }

  // A value option with nothing attached takes the next argument, whatever it looks like.
  bool take_next_value(std::size_t row, std::string_view name) {
    if (next_ >= args_.size()) return fail("Argument to option '" + std::string(name) + "' missing");
    record(row, args_[next_++]);
    return true;
  }

  void record(std::size_t row, std::optional<std::string> value) {
    ++matches_.counts[row];
    if (value) matches_.values[row].push_back(std::move(*value));
  }

  bool long_option(std::string_view body) {
    const std::size_t eq = body.find('=');
    const std::string_view name = body.substr(0, eq);
    // "--q" is "-q": a one-character name can only be a short name.
    const std::size_t row = is_one_character(name) ? find_short(name) : find_long(name);
    if (row == no_row) return unrecognized(name);
    const bool attached = eq != std::string_view::npos;
    if (!table_[row].takes_value) {
      if (attached) return fail("Option '" + std::string(name) + "' does not take an argument");
      record(row, std::nullopt);
      return true;
    }
    if (attached) {
      record(row, std::string(body.substr(eq + 1)));
      return true;
    }
    return take_next_value(row, name);
  }

  bool short_group(std::string_view group) {
    while (!group.empty()) {
      const std::string_view name = first_character(group);
      group.remove_prefix(name.size());
      const std::size_t row = find_short(name);
      if (row == no_row) return unrecognized(name);
      if (!table_[row].takes_value) {
        record(row, std::nullopt);
        continue;
      }
      // The first value option ends the group; what follows it is its value.
      if (!group.empty()) {
        record(row, std::string(group));
        return true;
      }
      return take_next_value(row, name);
    }
    return true;
  }

  // Table order is the order of examination, so the hidden last row is examined last.
  bool check_repeats() {
    for (std::size_t i = 0; i < table_.size(); ++i) {
      if (table_[i].repeatable || matches_.counts[i] <= 1) continue;
      const std::string_view name = table_[i].long_name.empty() ? table_[i].short_name : table_[i].long_name;
      return fail("Option '" + std::string(name) + "' given more than once");
    }
    return true;
  }

  std::span<const std::string> args_;
  std::span<const OptionSpec> table_;
  std::size_t next_ = 0;
  OptionMatches matches_;
  std::string error_;
};

}  // namespace

std::variant<OptionMatches, SplitError> split_arguments(std::span<const std::string> args,
                                                        std::span<const OptionSpec> table) {
  return Splitter(args, table).run();
}

}  // namespace runner
