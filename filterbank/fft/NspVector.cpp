// Argument checks and loops of the vector routines.
#include "filterbank/fft/NspVector.h"

#include "filterbank/fft/FftVec4.h"
#include "filterbank/fft/NspError.h"

namespace {

constexpr const char* kSourceFile = "nsparith.c";
constexpr int kLanes = 4;

}  // namespace

void nspcbCopy(const FloatComplex* src, FloatComplex* dst, int n) {
    // n is checked before the pointers, so n<=0 is the reported failure even when src or dst is
    // null.
    if (n <= 0) {
        nspReportError(NSP_StsBadArg, "nspcbCopy", "n<=0", kSourceFile, __LINE__);
        return;
    }
    if (!src) {
        nspReportError(NSP_StsBadArg, "nspcbCopy", "src==0", kSourceFile, __LINE__);
        return;
    }
    if (!dst) {
        nspReportError(NSP_StsBadArg, "nspcbCopy", "dst==0", kSourceFile, __LINE__);
        return;
    }
    for (int i = n - 1; i >= 0; --i) {
        dst[i] = src[i];
    }
}

void nspsbMpy1(float val, float* dst, int n) {
    if (n <= 0) {
        nspReportError(NSP_StsBadArg, "nspsbMpy1", "n<=0", kSourceFile, __LINE__);
        return;
    }
    if (!dst) {
        nspReportError(NSP_StsBadArg, "nspsbMpy1", "dst==0", kSourceFile, __LINE__);
        return;
    }
    const Vec4 vVal = Vec4Splat(val);
    int i = 0;
    // Groups of four come first, then the rest one by one. For n = 10, indices 0..7 are scaled in
    // two vector steps and 8 and 9 in the tail. Loads and stores are unaligned, so dst needs no
    // alignment.
    for (; i + kLanes <= n; i += kLanes) {
        Vec4Store(dst + i, Vec4Load(dst + i) * vVal);
    }
    for (; i < n; ++i) {
        dst[i] *= val;
    }
}
