#include "platform/ProcessorFeatures.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <xmmintrin.h>
#include <csetjmp>
#include <csignal>
#endif

#if defined(__x86_64__) || defined(__i386__)

namespace {

// The guard: an illegal-instruction trap during the trial jumps back here instead of ending the
// process. Only the probing thread uses it, and only while the trial runs.
thread_local sigjmp_buf t_trialJump;

void OnIllegalInstruction(int) {
    siglongjmp(t_trialJump, 1);
}

}  // namespace

unsigned int GetProcessorFeatureFlags() {
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return 0;
    }
    return edx;
}

int TrySseInstruction() {
    struct sigaction guard = {};
    struct sigaction previous = {};
    guard.sa_handler = OnIllegalInstruction;
    sigemptyset(&guard.sa_mask);
    if (sigaction(SIGILL, &guard, &previous) != 0) {
        return 0;
    }
    int nRan = 0;
    if (sigsetjmp(t_trialJump, 1) == 0) {
        __m128 a = _mm_set1_ps(1.0f);
        __m128 b = _mm_move_ss(a, a);
        volatile float fSink = _mm_cvtss_f32(b);
        (void)fSink;
        nRan = 1;
    }
    sigaction(SIGILL, &previous, nullptr);
    return nRan;
}

#else

unsigned int GetProcessorFeatureFlags() {
    return 0;
}

int TrySseInstruction() {
    return 0;
}

#endif
