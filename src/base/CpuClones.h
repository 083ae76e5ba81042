#pragma once
// ORVALIS_AVX2_CLONES before a function compiles it twice, for processors
// with AVX2 and for any x86-64, and the program takes the better one when
// it loads. Under ThreadSanitizer the code that chooses runs while the
// program is being loaded, before the sanitizer's runtime is set up, and its
// instrumented entry crashes the program; there the function is compiled
// once, for any x86-64 (both versions compute the same figures). Under
// AddressSanitizer it is compiled once too: its checks see the same source
// in either version, and the two instrumented copies of the unrolled sums
// were that build's longest compiles by far.

#if defined(__SANITIZE_THREAD__)
#define ORVALIS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORVALIS_THREAD_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ORVALIS_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVALIS_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(ORVALIS_THREAD_SANITIZER) || defined(ORVALIS_ADDRESS_SANITIZER) || !defined(__x86_64__)
#define ORVALIS_AVX2_CLONES
#else
#define ORVALIS_AVX2_CLONES [[gnu::target_clones("avx2", "default")]]
#endif
