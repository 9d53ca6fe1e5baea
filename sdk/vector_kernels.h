// Whether this build carries the AVX2 variants of the hot loops. They are
// compiled with per-function target attributes, never for the whole library,
// and each module picks them once at its first call when the processor has
// AVX2; every other processor, 32-bit x86 or x86-64, runs the plain forms.
#pragma once

#if (defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)) && \
    (defined(__GNUC__) || defined(__clang__))
#define SDK_HAVE_AVX2_KERNELS 1
#else
#define SDK_HAVE_AVX2_KERNELS 0
#endif
