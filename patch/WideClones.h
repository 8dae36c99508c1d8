#pragma once

// TWV_WIDE_CLONES before a hot block function compiles it twice, for baseline x86-64 and for x86-64-v3
// (AVX2, FMA), and the loader binds the one the processor can run: a distributed plug-in cannot assume
// AVX2. The loops inlined into such a function follow it; a function it calls that is not inlined keeps
// the baseline. Virtual functions cannot be cloned, so a unit's perform calls a cloned helper. Fused
// multiply-adds round differently from the baseline (far below hearing).
// Not under the thread sanitizer: it instruments the loader's resolver, which runs before the
// sanitizer has started.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__ELF__) && !defined(__SANITIZE_THREAD__)
#define TWV_WIDE_CLONES __attribute__ ((target_clones ("default", "arch=x86-64-v3")))
#else
#define TWV_WIDE_CLONES
#endif
