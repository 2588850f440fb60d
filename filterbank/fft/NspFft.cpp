// The two transform entry points: argument checks in their fixed order, table fetch, and the
// hand-over to the kernels.
#include "filterbank/fft/NspFft.h"

#include "filterbank/fft/FftKernels.h"
#include "filterbank/fft/FftTables.h"
#include "filterbank/fft/NspError.h"

namespace {

// The routine file name handed to the hook with every failure reported from the two entry points.
constexpr const char* kSourceFile = "nspffts.c";

// __LINE__ expands where the macro is used, so the hook receives the line of the failing check in
// this file.
#define NSP_FFT_FAIL(status, routine, message) \
    nspReportError((status), (routine), (message), kSourceFile, __LINE__)

// Checks 1 to 5, common to both entry points: release, order range, table fetch, set-up only.
// Returns the tables when the call goes on to transform, null when it is finished.
const CFftTable* PrepareOrder(const char* pszRoutine, int order, int flags) {
    // Release is tested before anything else and wins over every other flag, FFT_INIT included. An
    // order out of range is ignored here without a report, and no data pointer is looked at.
    if (flags & FFT_FREE) {
        if (order >= 0 && order <= kFftMaxOrder) {
            FftTableRelease(order);
        }
        return nullptr;
    }
    // In mode 0 the default hook ends the process, so the returns after each failure are reached
    // only under mode 1 or another hook.
    if (order < 0) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "order<0");
        return nullptr;
    }
    if (order > kFftMaxOrder) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "order>31");
        return nullptr;
    }
    // The range checks come first, so the fetch only ever sees orders 0 to kFftMaxOrder.
    const CFftTable* pTable = FftTableFetch(order);
    if (!pTable) {
        NSP_FFT_FAIL(NSP_StsNoMem, pszRoutine, "No working Twd memory");
        return nullptr;
    }
    // Set-up returns only after the fetch, so the tables exist for later calls. The sample
    // pointers are not checked on this path, so FFT_INIT works with a null array.
    if (flags & FFT_INIT) {
        return nullptr;
    }
    return pTable;
}

// Checks 7 and 8, on the direction and bit-reversal flags. True when they pass.
bool CheckFlags(const char* pszRoutine, int flags) {
    const bool bForward = flags & FFT_FORWARD;
    const bool bInverse = flags & FFT_INVERSE;
    const bool bNoBitRev = flags & FFT_NO_BITREV;
    const bool bInBitRev = flags & FFT_IN_BITREV;
    const bool bOutBitRev = flags & FFT_OUT_BITREV;
    if (bForward && bInverse) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "(flags & 1) && (flags & 2)");
        return false;
    }
    if (!bForward && !bInverse) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "(flags & 1)==0 && (flags & 2)==0");
        return false;
    }
    if (bInBitRev && bOutBitRev) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "(flags & 64) && (flags & 128)");
        return false;
    }
    if (bInBitRev && bNoBitRev) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "(flags & 64) && (flags & 32)");
        return false;
    }
    if (bNoBitRev && bOutBitRev) {
        NSP_FFT_FAIL(NSP_StsBadArg, pszRoutine, "(flags & 32) && (flags & 128)");
        return false;
    }
    return true;
}

// Its four values come, in order, from FFT_INVERSE, FFT_INVERSE without FFT_NO_SCALE,
// FFT_IN_BITREV and FFT_OUT_BITREV. For example, flags 2 give {true, true, false, false} and flags
// 18 give {true, false, false, false}.
CFftRequest MakeRequest(int flags) {
    const bool bInverse = flags & FFT_INVERSE;
    return {bInverse, bInverse && !(flags & FFT_NO_SCALE), (flags & FFT_IN_BITREV) != 0,
            (flags & FFT_OUT_BITREV) != 0};
}

}  // namespace

void nspcFft(FloatComplex* samps, int order, int flags) {
    const CFftTable* pTable = PrepareOrder("nspcFft", order, flags);
    if (!pTable) {
        return;
    }
    if (!samps) {
        NSP_FFT_FAIL(NSP_StsBadArg, "nspcFft", "samps==0");
        return;
    }
    if (!CheckFlags("nspcFft", flags)) {
        return;
    }
    // A one-sample transform leaves its sample unchanged in either direction, since 1/N is 1.
    // Order 0 therefore stops only after every check has run.
    if (order == 0) {
        return;
    }
    FftRun(*pTable, samps, samps, MakeRequest(flags));
}

void nspcFftNip(const FloatComplex* inSamps, FloatComplex* outSamps, int order, int flags) {
    const CFftTable* pTable = PrepareOrder("nspcFftNip", order, flags);
    if (!pTable) {
        return;
    }
    if (!inSamps) {
        NSP_FFT_FAIL(NSP_StsBadArg, "nspcFftNip", "inSamps==0");
        return;
    }
    if (!outSamps) {
        NSP_FFT_FAIL(NSP_StsBadArg, "nspcFftNip", "outSamps==0");
        return;
    }
    if (!CheckFlags("nspcFftNip", flags)) {
        return;
    }
    if (order == 0) {
        // Out of place, the single sample still has to reach the output.
        outSamps[0] = inSamps[0];
        return;
    }
    FftRun(*pTable, inSamps, outSamps, MakeRequest(flags));
}
