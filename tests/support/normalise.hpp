#pragma once
// Outputs of a run made comparable byte for byte: what changes from run to run is replaced by
// a fixed mark, everything else stays as it is. Golden texts are written with the marks:
//
//   ' (ID) panicked            a thread id in a failure report
//   finished in N.NNs          the run's duration
//   <N.NNNs>                   a test's time (--report-time, the log file)
//   "exec_time": T  time="T"   a time in JSON or JUnit; a time of exactly 0 (an untimed test) stays
//   runner/driver/main.cpp:L:C:  a position in a source whose lines move (the runner's own)

#include <string>
#include <vector>

namespace test_support {

struct Normalised {
  // Off where the test checks the id itself.
  bool thread_ids = true;
  // Folders (from the repository root, '/'-separated) whose source positions read :L:C:.
  std::vector<std::string> positions_in = {"runner"};
};

std::string normalise(const std::string& text, const Normalised& what = {});

// Paths of the project's sources in a golden text (tests/fixtures/fixture_suite.cpp) with the
// separator of the platform's paths, as the runner reports them there.
std::string with_native_separators(const std::string& text);

}  // namespace test_support
