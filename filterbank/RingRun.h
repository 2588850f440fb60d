// Walks nCount consecutive slots of a ring of nSize floats from slot nStart, wrapping at the
// end, as at most two straight runs, so the loops of the filter banks need no wrap test per tap
// and the compiler can vectorise them. fn(i, slot) is called for i = 0 .. nCount-1.
#pragma once

template <typename Fn>
inline void ForRingRun(float* pfRing, int nSize, int nStart, int nCount, Fn&& fn) {
    const int nFirst = nCount < nSize - nStart ? nCount : nSize - nStart;
    float* pfRun = pfRing + nStart;
    for (int i = 0; i < nFirst; ++i) {
        fn(i, pfRun[i]);
    }
    for (int i = nFirst; i < nCount; ++i) {
        fn(i, pfRing[i - nFirst]);
    }
}
