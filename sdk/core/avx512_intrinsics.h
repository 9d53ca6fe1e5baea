// The intrinsics and the target attribute of the AVX-512 variants (files
// *_avx512.cpp). Every function of those files is compiled for AVX-512F, BW,
// DQ and VL by its own attribute, never the whole library.
//
// A test build defines SDK_AVX512_EMULATED: the same variants are then
// compiled with SIMDe's portable forms of the intrinsics and no target
// attribute, so that they run against the plain forms, bit for bit, on a
// processor without AVX-512 too.
#pragma once

#if defined(SDK_AVX512_EMULATED)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <cstdint>
using __mmask8 = simde__mmask8;
using __mmask16 = simde__mmask16;
using __mmask32 = simde__mmask32;
#include "tests/support/avx512_emulation.h"
#define SDK_AVX512
#else
// GCC 12 reports the self-initialised "undefined" registers of its own
// AVX-512 header as maybe uninitialised wherever an intrinsic is inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif
#define SDK_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512dq,avx512vl")))
#endif
