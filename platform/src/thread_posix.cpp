#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/thread.hpp"

namespace platform {

std::uint64_t current_thread_id() noexcept { return static_cast<std::uint64_t>(::gettid()); }

void set_current_thread_os_name(std::string_view name) noexcept {
  // The kernel keeps 15 bytes and a NUL. Cut at a character boundary so tools never show
  // half a character, and at an embedded NUL, where the C string would end anyway.
  constexpr std::size_t limit = 15;
  name = name.substr(0, name.find('\0'));
  std::size_t length = name.size();
  if (length > limit) {
    length = limit;
    while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  }
  char buf[limit + 1];
  name.copy(buf, length);
  buf[length] = '\0';
  ::pthread_setname_np(::pthread_self(), buf);
}

bool main_thread_stack_bounded() noexcept {
  rlimit limit{};
  return ::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

unsigned available_parallelism() noexcept {
  // The affinity mask is what this process may actually use (taskset, cgroups' cpusets).
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<std::size_t>(cpus));
    if (!set) break;
    std::size_t size = CPU_ALLOC_SIZE(static_cast<std::size_t>(cpus));
    CPU_ZERO_S(size, set);
    if (::sched_getaffinity(0, size, set) == 0) {
      int count = CPU_COUNT_S(size, set);
      CPU_FREE(set);
      if (count > 0) return static_cast<unsigned>(count);
      break;
    }
    CPU_FREE(set);
    if (errno != EINVAL) break;  // EINVAL: the mask is larger than our set
  }
  long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 0;
}

}  // namespace platform
