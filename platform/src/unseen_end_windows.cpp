// Windows: each child's job object ends it, with whatever it started, when this process ends
// however it ends; nothing else outlives the process that a watch could end.
#include "crash_handling.hpp"
#include "platform/unseen_end.hpp"

namespace platform {

namespace detail {

void end_unseen_end_watch() noexcept {}
void start_deferred_unseen_end_watch() noexcept {}

}  // namespace detail

UnseenEndWatch::UnseenEndWatch(CrashNotice) noexcept {}

UnseenEndWatch::~UnseenEndWatch() = default;

}  // namespace platform
