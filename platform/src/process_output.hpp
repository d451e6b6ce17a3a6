#pragma once
// What process_posix.cpp and process_windows.cpp share about a child's outputs.
//
// ByteChunks: a child's output as it arrives: chunks that are never reallocated, joined into one string
// at the end while each chunk is freed as soon as it is copied. A growing string would hold
// its old and new buffers at once (up to three times the output); this holds the output once
// plus one chunk. A short output is one chunk and is moved, not copied.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

class ByteChunks {
 public:
  void append(std::string_view bytes) {
    while (!bytes.empty()) {
      if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) start_chunk();
      std::string& last = chunks_.back();
      const std::size_t take = std::min(bytes.size(), last.capacity() - last.size());
      last.append(bytes.data(), take);
      bytes.remove_prefix(take);
      total_ += take;
    }
  }

  std::size_t size() const noexcept { return total_; }

  std::string take() {
    std::string joined;
    if (chunks_.size() == 1) {
      joined = std::move(chunks_.front());
    } else if (!chunks_.empty()) {
      joined.reserve(total_);
      for (std::string& chunk : chunks_) {
        joined.append(chunk);
        std::string().swap(chunk);
      }
    }
    chunks_.clear();
    total_ = 0;
    return joined;
  }

 private:
  // Chunks grow with the output. The largest are above any threshold at which the allocator
  // keeps freed memory for itself (glibc's mmap threshold reaches at most 32 MiB), so each
  // chunk freed while joining goes back to the system at once.
  static constexpr std::size_t first_chunk = std::size_t{1} << 16;
  static constexpr std::size_t largest_chunk = std::size_t{1} << 26;

  void start_chunk() {
    const std::size_t size = chunks_.empty() ? first_chunk : std::min(chunks_.back().capacity() * 4, largest_chunk);
    chunks_.emplace_back();
    chunks_.back().reserve(size);
  }

  std::vector<std::string> chunks_;
  std::size_t total_ = 0;
};

// One line on standard error: the program exited, but its outputs were closed after the grace
// period because a process it started kept them open, so what was read may be incomplete.
void warn_outputs_cut(const std::string& program) noexcept;

}  // namespace platform::detail
