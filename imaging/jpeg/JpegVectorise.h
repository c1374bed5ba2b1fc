// Hot loops of the sample pipeline are built twice on x86-64: for the SSE2 baseline every
// x86-64 processor has, and for AVX2.  JpegUseAvx2() picks the build once per process: the
// AVX2 one when the processor has AVX2 and KV_IMAGING_BASELINE is not set in the
// environment (the tests set it to run the baseline kernels).  Both builds compute the same
// results.  Elsewhere there is one build.
//
// KV_KERNEL(ret, name, params, args) defines `ret name params` over an always-inlined
// `ret name##Body params` written before it.
#pragma once

namespace kv::jpeg {

bool JpegUseAvx2();

}  // namespace kv::jpeg

#define KV_INLINE_BODY [[gnu::always_inline]] inline

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KV_KERNEL(ret, name, params, args)                                                                             \
    namespace {                                                                                                        \
    __attribute__((target("avx2"))) ret name##Avx2 params                                                              \
    {                                                                                                                  \
        return name##Body args;                                                                                        \
    }                                                                                                                  \
    ret name##Baseline params                                                                                          \
    {                                                                                                                  \
        return name##Body args;                                                                                        \
    }                                                                                                                  \
    }                                                                                                                  \
    ret name params                                                                                                    \
    {                                                                                                                  \
        return JpegUseAvx2() ? name##Avx2 args : name##Baseline args;                                                  \
    }
#else
#define KV_KERNEL(ret, name, params, args)                                                                             \
    ret name params                                                                                                    \
    {                                                                                                                  \
        return name##Body args;                                                                                        \
    }
#endif
