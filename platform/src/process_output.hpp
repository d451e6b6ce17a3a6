#pragma once
// What process.cpp and the system files share about a child's outputs: OutputSink keeps a
// bounded part of one output and watches the whole of it for markers, as it arrives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// An output as it arrives: chunks that are never reallocated, joined into one string at the
// end while each chunk is freed as soon as it is copied. A growing string would hold its old
// and new buffers at once (up to three times the output); this holds the output once plus one
// chunk. A short output is one chunk and is moved, not copied.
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

// One output of a child: its first `kept` bytes, its last `kept` bytes (a ring once full) and
// the count of those between, so memory stays bounded however much the child writes. The
// markers are searched in every byte as it arrives; the last bytes of each read are carried
// into the next search, so a marker split between two reads is found too.
class OutputSink {
 public:
  // With `forward`, every piece goes there as it arrives and none is kept.
  OutputSink(std::size_t kept, const std::vector<std::string>& markers,
             const std::function<void(std::string_view)>* forward = nullptr)
      : kept_(kept), markers_(markers), found_(markers.size(), false), forward_(forward) {
    for (const std::string& marker : markers) carried_ = std::max(carried_, marker.size() - 1);
    left_to_find_ = markers.size();
  }

  void append(std::string_view bytes) {
    if (left_to_find_ > 0) watch(bytes);
    if (forward_ != nullptr) {
      (*forward_)(bytes);
      return;
    }
    total_ += bytes.size();
    const std::size_t to_head = std::min(kept_ - head_.size(), bytes.size());
    head_.append(bytes.substr(0, to_head));
    bytes.remove_prefix(to_head);
    if (bytes.size() > kept_) bytes.remove_prefix(bytes.size() - kept_);
    while (!bytes.empty()) {
      if (tail_.size() < kept_) {
        const std::size_t n = std::min(kept_ - tail_.size(), bytes.size());
        tail_.append(bytes.data(), n);
        bytes.remove_prefix(n);
      } else {
        // Full: the oldest byte is at oldest_, and is the next to be overwritten.
        const std::size_t n = std::min(kept_ - oldest_, bytes.size());
        std::memcpy(tail_.data() + oldest_, bytes.data(), n);
        oldest_ = (oldest_ + n) % kept_;
        bytes.remove_prefix(n);
      }
    }
  }

  std::uint64_t left_out() const noexcept { return total_ - head_.size() - tail_.size(); }
  bool found(std::size_t marker) const noexcept { return found_[marker]; }

  // The kept text: the first bytes, then (when some were left out) a line that counts them,
  // then the last bytes.
  std::string take() {
    const std::uint64_t skipped = left_out();
    std::string text = head_.take();
    if (skipped == 0 && tail_.empty()) return text;
    const std::string line =
        skipped == 0 ? std::string() : "\n[... " + std::to_string(skipped) + " bytes left out ...]\n";
    text.reserve(text.size() + line.size() + tail_.size());
    text += line;
    text.append(tail_, oldest_, std::string::npos);
    text.append(tail_, 0, oldest_);
    std::string().swap(tail_);
    return text;
  }

 private:
  void watch(std::string_view bytes) {
    // A marker that starts in the carried bytes and ends in these.
    if (!carry_.empty()) {
      const std::size_t old = carry_.size();
      carry_.append(bytes.substr(0, carried_));
      search(carry_);
      carry_.resize(old);
    }
    search(bytes);
    if (bytes.size() >= carried_) {
      carry_.assign(bytes.substr(bytes.size() - carried_));
    } else {
      carry_.append(bytes);
      if (carry_.size() > carried_) carry_.erase(0, carry_.size() - carried_);
    }
  }

  void search(std::string_view text) {
    for (std::size_t i = 0; i < markers_.size(); ++i) {
      if (!found_[i] && text.find(markers_[i]) != std::string_view::npos) {
        found_[i] = true;
        --left_to_find_;
      }
    }
  }

  std::size_t kept_;
  ByteChunks head_;
  std::string tail_;
  std::size_t oldest_ = 0;
  std::uint64_t total_ = 0;
  const std::vector<std::string>& markers_;
  std::vector<bool> found_;
  std::size_t left_to_find_ = 0;
  std::size_t carried_ = 0;  // the longest marker's length less one
  std::string carry_;        // the last `carried_` bytes searched
  const std::function<void(std::string_view)>* forward_;
};

// One line on standard error: the program exited, but its outputs were closed after the grace
// period because a process it started kept them open, so what was read may be incomplete.
void warn_outputs_cut(const std::string& program) noexcept;

}  // namespace platform::detail
