#include "runner/report/junit_file.hpp"

#include "platform/fs.hpp"

namespace runner {

platform::Result<bool> JunitFileReporter::write_document(std::vector<CollectedResult>& results,
                                                         const RunTally& tally) {
  auto answer = JunitReporter::write_document(results, tally);
  if (!answer) return answer;
  const std::string partial = path_ + ".partial";
  auto written = platform::write_file(partial, text);
  text = std::string();
  if (!written) written = platform::replace_file(partial, path_);
  if (written) {
    // No half document is left behind, under either name.
    static_cast<void>(platform::remove_file(partial));
    return std::move(*written);
  }
  return answer;
}

}  // namespace runner
