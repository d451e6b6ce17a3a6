#pragma once
// The random part of the names the platform layer makes up (temporary directories, the
// temporary name of a published file): one engine a thread, seeded from the clock, the thread
// and the entropy device where there is one.

#include <random>

namespace platform::detail {

std::mt19937_64& name_source();

}  // namespace platform::detail
