#pragma once
// Environment settings for one test, restored afterwards; the terminal variables are cleared
// first so the developer's own TERM or TERMINFO cannot change a result.

#include <optional>
#include <string>
#include <utility>

namespace term_test {

void set_env(const std::string& name, const std::string& value);
void set_env_not_text(const std::string& name);  // a value that is not valid text
void unset_env(const std::string& name);
std::optional<std::string> raw_env(const std::string& name);

// Saves one variable and restores it when the test ends.
class SavedVar {
 public:
  explicit SavedVar(std::string name) : name_(std::move(name)), saved_(raw_env(name_)) {}
  SavedVar(const SavedVar&) = delete;
  SavedVar& operator=(const SavedVar&) = delete;
  ~SavedVar() {
    if (saved_) set_env(name_, *saved_);
    else unset_env(name_);
  }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// The four terminal variables cleared for one test; HOME saved (tests may point it elsewhere).
class TermEnv {
 public:
  TermEnv() {
    for (const char* name : {"TERM", "TERMINFO", "TERMINFO_DIRS", "MSYSCON"}) unset_env(name);
  }

 private:
  SavedVar term_{"TERM"}, terminfo_{"TERMINFO"}, dirs_{"TERMINFO_DIRS"}, msyscon_{"MSYSCON"},
      home_{"HOME"};
};

}  // namespace term_test
