#pragma once
// What the hostile tests share: launching the hostile suite with a clean environment, and
// normalising the parts of an output that change from run to run.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child.hpp"
#include "normalise.hpp"

namespace hostile {

inline constexpr const char* note = "note: run with `INTAKE_BACKTRACE=1` environment variable to display a backtrace\n";

// Back-traces off and no terminal variables from the machine running the tests.
inline Launch suite(std::string mode, std::vector<std::string> args) {
  Launch launch;
  launch.program = HOSTILE_SUITE;
  launch.args = std::move(args);
  launch.env = {{"HOSTILE_MODE", std::move(mode)}, {"INTAKE_BACKTRACE", "0"},   {"TERM", std::nullopt},
              {"TERMINFO", std::nullopt},        {"TERMINFO_DIRS", std::nullopt}, {"MSYSCON", std::nullopt},
              {"INTAKE_TEST_THREADS", std::nullopt}, {"INTAKE_TEST_NOCAPTURE", std::nullopt}};
  return launch;
}

inline Launch& with_env(Launch& launch, std::string name, std::optional<std::string> value) {
  launch.env.emplace_back(std::move(name), std::move(value));
  return launch;
}

// The hostile suite's positions as well as the runner's: what is tested here is the condition,
// not where a check stands.
inline std::string normalise(const std::string& text) {
  return test_support::normalise(text, {.positions_in = {"runner", "tests/hostile"}});
}

}  // namespace hostile
