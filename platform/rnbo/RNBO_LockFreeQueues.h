#pragma once

// The lock-free queues of the runtime (Debian's header-only moodycamel packages), included through here.
//
// Under GCC's thread sanitizer this switches on the reader-writer queue's own happens-before annotations.
// The queue hands an element over with standalone fences, which the sanitizer does not model; the library
// annotates them for the sanitizer, but detects it only where __has_feature exists (clang). Without the
// annotations every correct hand-over between the audio thread and the release thread reads as a race.
#if defined(__SANITIZE_THREAD__) && !defined(__has_feature) && !defined(AE_TSAN_ANNOTATE_RELEASE)
namespace moodycamel
{
inline int ae_tsan_global;
}
extern "C" void AnnotateHappensBefore (const char*, int, void*);
extern "C" void AnnotateHappensAfter (const char*, int, void*);
#define AE_TSAN_ANNOTATE_RELEASE()                                                                           \
    AnnotateHappensBefore (__FILE__, __LINE__, static_cast<void*> (&::moodycamel::ae_tsan_global))
#define AE_TSAN_ANNOTATE_ACQUIRE()                                                                           \
    AnnotateHappensAfter (__FILE__, __LINE__, static_cast<void*> (&::moodycamel::ae_tsan_global))
#endif

#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>
