/*
 * Lets the base reporter build the JUnit document, then publishes it at path_; if building fails,
 * nothing is published.
 */
#include "runner/report/junit_file.hpp"

#include "platform/fs.hpp"

namespace runner {

platform::Result<bool> JunitFileReporter::write_document(std::vector<CollectedResult>& results, const RunTally& tally) {
  auto answer = JunitReporter::write_document(results, tally);
  if (!answer) return answer;
  auto written = platform::publish_file(path_, text);
  text = std::string();
  if (written) return std::move(*written);
  return answer;
}

}  // namespace runner
