#include "platform/tempdir.hpp"

#include <chrono>
#include <functional>
#include <random>
#include <thread>

#include "platform/fs.hpp"
#include "tempdir_os.hpp"

namespace platform {

namespace {

// Enough attempts that only a directory flooded with our own names runs out of them.
constexpr int max_attempts = 1 << 16;

std::mt19937_64& name_source() {
  thread_local std::mt19937_64 engine = [] {
    std::uint64_t seed = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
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

std::string random_name() {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 2);
  auto& engine = name_source();
  std::string name = ".tmp";
  for (int i = 0; i < 6; ++i) name.push_back(alphabet[pick(engine)]);
  return name;
}

}  // namespace

Result<TempDir> TempDir::create() {
  const std::string base = detail::system_temp_dir();
  IoError last = IoError::custom(ErrorKind::already_exists, "too many temporary names taken");
  for (int attempt = 0; attempt < max_attempts; ++attempt) {
    std::string path = join_path(base, random_name());
    IoStatus failed = detail::create_private_dir(path);
    if (!failed) return TempDir(std::move(path));
    if (failed->kind != ErrorKind::already_exists) return std::move(*failed);
    last = std::move(*failed);
  }
  return last;
}

TempDir::TempDir(TempDir&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }

TempDir& TempDir::operator=(TempDir&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) detail::remove_tree(path_);
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

TempDir::~TempDir() {
  if (!path_.empty()) detail::remove_tree(path_);
}

}  // namespace platform
