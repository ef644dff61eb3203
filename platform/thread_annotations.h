// Clang's thread-safety attributes: which lock guards a member, which functions
// need it held, checked by -Wthread-safety. Other compilers see nothing.
#pragma once

#if defined(__clang__)
#define VISTELL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define VISTELL_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) VISTELL_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY VISTELL_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) VISTELL_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) VISTELL_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) VISTELL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) VISTELL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) VISTELL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) VISTELL_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VISTELL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define RETURN_CAPABILITY(x) VISTELL_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS VISTELL_THREAD_ANNOTATION(no_thread_safety_analysis)
