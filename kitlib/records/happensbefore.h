#pragma once

#if defined(__SANITIZE_THREAD__)
#define TEMBRA_ORDER_ANNOTATED 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TEMBRA_ORDER_ANNOTATED 1
#endif
#endif

#ifdef TEMBRA_ORDER_ANNOTATED
#include <sanitizer/tsan_interface.h>
#endif

namespace libtembraqt5 {

// Orders two threads' work for ThreadSanitizer where Qt orders it through locks and waits that
// the sanitizer cannot see in a Qt built without it (the posted-event queue, QThread::wait).
// happensBefore(key) in one thread, then happensAfter(key) in another: whatever the first did
// before is known to come before whatever the second does after. Nothing in other builds.
inline void happensBefore([[maybe_unused]] const void *key)
{
#ifdef TEMBRA_ORDER_ANNOTATED
    __tsan_release(const_cast<void *>(key));
#endif
}

inline void happensAfter([[maybe_unused]] const void *key)
{
#ifdef TEMBRA_ORDER_ANNOTATED
    __tsan_acquire(const_cast<void *>(key));
#endif
}

} // namespace libtembraqt5
