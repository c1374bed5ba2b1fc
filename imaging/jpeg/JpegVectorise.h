// Hot loops of the sample pipeline get an AVX2 build beside the baseline one, chosen when the
// library loads (GCC and Clang function clones on x86-64); elsewhere there is one build.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(KV_NO_CLONES)
#define KV_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KV_VECTOR_CLONES
#endif
