#pragma once
// Included by one source file of a test program that checks that nothing
// uses a QObject after a handler of its own signal has deleted it.
//
// Under AddressSanitizer, freed memory is filled before it goes into
// quarantine. Qt's own code is not instrumented: a signal emitted on a freed
// object reads the object's stale fields inside Qt, unseen, and goes on as if
// nothing happened. Filled, the same read fails at once, and the sanitizer
// reports it with the stack that led there. ASAN_OPTIONS still adds to this.

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEX_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TALVEX_TEST_ADDRESS_SANITIZER 1
#endif

#ifdef TALVEX_TEST_ADDRESS_SANITIZER
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "max_free_fill_size=1048576";
}
#endif
