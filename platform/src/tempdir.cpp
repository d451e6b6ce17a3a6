#include "platform/tempdir.hpp"

#include <chrono>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "name_source.hpp"
#include "owned_registry.hpp"
#include "platform/fs.hpp"
#include "platform/stdio.hpp"
#include "tempdir_os.hpp"

namespace platform {

namespace detail {

std::mt19937_64& name_source() {
  thread_local std::mt19937_64 engine = [] {
    std::uint64_t seed =
        static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id()) * 0x9E3779B97F4A7C15ULL;
    try {
      std::random_device device;
      seed ^= (static_cast<std::uint64_t>(device()) << 32) ^ device();
    } catch (...) {
      // No entropy device: the clock and the thread still separate the callers, and a clash
      // only costs another attempt.
    }
    return std::mt19937_64(seed);
  }();
  return engine;
}

}  // namespace detail

namespace {

// Enough attempts that only a directory flooded with our own names runs out of them.
constexpr int max_attempts = 1 << 16;

std::string random_name() {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  auto& engine = detail::name_source();
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) name.push_back(alphabet[pick(engine)]);
  return name;
}

// The error says which directory could not be made in, since TMPDIR decides it and a wrong
// TMPDIR is the usual cause.
IoError in_base(IoError error, const std::string& base) {
  error.message = "cannot make a temporary directory in `" + base + "`: " + error.message;
  return error;
}

namespace fs = std::filesystem;

// At most this many leftovers are named one by one; the rest are counted.
constexpr std::size_t named_leftovers = 10;

struct Leftovers {
  std::vector<std::string> lines;
  std::size_t more = 0;

  void add(const fs::path& path, const std::error_code& error) {
    if (lines.size() == named_leftovers) {
      ++more;
      return;
    }
    lines.push_back("warning: could not remove `" + from_native(path) + "`: " + detail::error_text(error) + "\n");
  }

  static std::string from_native(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
  }
};

// Removes `path` and what it holds, as far as it can: a directory gets owner read, write and
// search before it is read (a read-only directory refuses both listing and unlinking), a
// read-only file (Windows) gets owner write, and one failure does not stop the others. True
// when the path is gone. Only failures of their own are named: a directory left non-empty
// by a leftover inside it is not named again.
bool remove_thoroughly(const fs::path& path, Leftovers& left) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  if (status.type() == fs::file_type::not_found) return true;
  if (error) {
    left.add(path, error);
    return false;
  }
  if (status.type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(it->path());
    }
    if (error) {
      left.add(path, error);
      return false;
    }
    bool emptied = true;
    for (const fs::path& entry : entries) emptied = remove_thoroughly(entry, left) && emptied;
    if (!emptied) return false;
  }
  if (fs::remove(path, error) || !error) return true;
  if (status.type() == fs::file_type::regular) {
    std::error_code ignored;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ignored);
    if (fs::remove(path, error) || !error) return true;
  }
  left.add(path, error);
  return false;
}

}  // namespace

namespace detail {

void remove_tree_reporting(const std::string& path) noexcept {
  try {
    const fs::path root = native_path(path);
    std::error_code error;
    // The usual case, in one pass; remove_all stops at the first error, so anything it left
    // is gone over again with more care.
    fs::remove_all(root, error);
    if (!error) return;
    Leftovers left;
    if (remove_thoroughly(root, left)) return;
    if (left.more > 0) {
      left.lines.push_back("warning: and " + std::to_string(left.more) + " more entries left in `" + path + "`\n");
    }
    for (const std::string& line : left.lines) static_cast<void>(write_all(StdStream::err, line));
  } catch (...) {
    // Out of memory while removing: nothing more can be done or said.
  }
}

}  // namespace detail

Result<TempDir> TempDir::create() {
  const std::string base = detail::system_temp_dir();
  IoError last = IoError::custom(ErrorKind::already_exists, "too many temporary names taken");
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    std::string path = join_path(base, random_name());
    detail::begin_adopting();
    IoStatus failed = detail::create_private_dir(path);
    if (!failed) {
      detail::adopt_dir(path);
      return TempDir(std::move(path));
    }
    detail::give_up_adopting();
    if (failed->kind != ErrorKind::already_exists) return in_base(std::move(*failed), base);
    last = std::move(*failed);
  }
  return in_base(std::move(last), base);
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

// Removed before it leaves the registry: an early end in between removes it once more, which
// finds nothing, rather than not at all.
void TempDir::remove() noexcept {
  if (path_.empty()) return;
  detail::remove_tree_reporting(path_);
  detail::release_dir(path_);
  path_.clear();
}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() { remove(); }

}  // namespace platform
