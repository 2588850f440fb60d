// Register-resident DFT kernels of 4, 8, 16 and 32 points. The 4- and 8-point ones are written
// for any value type with +, - and * (float, or Vec4 for four independent transforms side by
// side); the 16- and 32-point ones run four 4- or 8-point transforms across the lanes of Vec4
// values, rotate, transpose and finish with 4-point transforms, writing natural order.
// Inv selects the inverse rotation sense; a store policy says where and how results go.
#pragma once

#include <cstddef>

#include "filterbank/fft/FftVec4.h"

// cos(pi/4), the rotation of the odd 8-point outputs.
constexpr float kFftCosQuarterPi = 0.707106781186547524400844362104849f;

// Complex values in separate real and imaginary parts.
template <typename T>
struct CSplitComplex {
    T m_re;
    T m_im;
};

template <typename T>
inline CSplitComplex<T> operator+(const CSplitComplex<T>& a, const CSplitComplex<T>& b) {
    return {a.m_re + b.m_re, a.m_im + b.m_im};
}
template <typename T>
inline CSplitComplex<T> operator-(const CSplitComplex<T>& a, const CSplitComplex<T>& b) {
    return {a.m_re - b.m_re, a.m_im - b.m_im};
}

inline float FftSplat(float f, float) {
    return f;
}
inline Vec4 FftSplat(float f, Vec4) {
    return Vec4Splat(f);
}

// lo = e + R o and hi = e - R o, with R = e^(-j pi/2) forward and e^(+j pi/2) inverse.
template <bool Inv, typename T>
inline void JoinQuarter(const CSplitComplex<T>& e, const CSplitComplex<T>& o, CSplitComplex<T>& lo,
                        CSplitComplex<T>& hi) {
    if (Inv) {
        lo = {e.m_re - o.m_im, e.m_im + o.m_re};
        hi = {e.m_re + o.m_im, e.m_im - o.m_re};
    } else {
        lo = {e.m_re + o.m_im, e.m_im - o.m_re};
        hi = {e.m_re - o.m_im, e.m_im + o.m_re};
    }
}

// 4-point DFT of (a0, a1, a2, a3), written back in place, natural order.
template <bool Inv, typename T>
inline void Dft4(CSplitComplex<T>& a0, CSplitComplex<T>& a1, CSplitComplex<T>& a2,
                 CSplitComplex<T>& a3) {
    const CSplitComplex<T> t0 = a0 + a2;
    const CSplitComplex<T> t1 = a0 - a2;
    const CSplitComplex<T> t2 = a1 + a3;
    const CSplitComplex<T> t3 = a1 - a3;
    a0 = t0 + t2;
    a2 = t0 - t2;
    JoinQuarter<Inv>(t1, t3, a1, a3);
}

// 8-point DFT of a[0..7], in place, natural order: two 4-point DFTs of the even and odd
// elements E and O joined as X[k] = E[k] + W^k O[k], X[k+4] = E[k] - W^k O[k], W = e^(-+j pi/4).
template <bool Inv, typename T>
inline void Dft8(CSplitComplex<T>* a) {
    Dft4<Inv>(a[0], a[2], a[4], a[6]);
    Dft4<Inv>(a[1], a[3], a[5], a[7]);
    const T h = FftSplat(kFftCosQuarterPi, a[0].m_re);
    // W O1 and W O3; W^2 and W^3 = W^2 W are the quarter turns of O2 and W O3.
    const CSplitComplex<T> o1 = a[3];
    const CSplitComplex<T> o3 = a[7];
    const CSplitComplex<T> w1 =
        Inv ? CSplitComplex<T>{(o1.m_re - o1.m_im) * h, (o1.m_re + o1.m_im) * h}
            : CSplitComplex<T>{(o1.m_re + o1.m_im) * h, (o1.m_im - o1.m_re) * h};
    const CSplitComplex<T> w3 =
        Inv ? CSplitComplex<T>{(o3.m_re - o3.m_im) * h, (o3.m_re + o3.m_im) * h}
            : CSplitComplex<T>{(o3.m_re + o3.m_im) * h, (o3.m_im - o3.m_re) * h};
    const CSplitComplex<T> e0 = a[0];
    const CSplitComplex<T> e1 = a[2];
    const CSplitComplex<T> e2 = a[4];
    const CSplitComplex<T> e3 = a[6];
    const CSplitComplex<T> o0 = a[1];
    const CSplitComplex<T> o2 = a[5];
    a[0] = e0 + o0;
    a[4] = e0 - o0;
    a[1] = e1 + w1;
    a[5] = e1 - w1;
    JoinQuarter<Inv>(e2, o2, a[2], a[6]);
    JoinQuarter<Inv>(e3, w3, a[3], a[7]);
}

using CLanes = CSplitComplex<Vec4>;

// x times the forward twiddle (c, d) = (cos, -sin) read from pfTw (four lanes of c, then four of
// d), or times its conjugate when Inv.
template <bool Inv>
inline CLanes RotateLanes(const CLanes& x, const float* pfTw) {
    const Vec4 c = Vec4Load(pfTw);
    const Vec4 d = Vec4Load(pfTw + 4);
    if (Inv) {
        return {x.m_re * c + x.m_im * d, x.m_im * c - x.m_re * d};
    }
    return {x.m_re * c - x.m_im * d, x.m_re * d + x.m_im * c};
}

// Row n of a codelet's input: elements 4n .. 4n+3, one per lane. Three ways to find them.
// Contiguous natural-order elements.
struct CContiguousRows {
    const float* m_pf;
    CLanes Row(int n) const {
        CLanes row;
        Vec4Deinterleave(Vec4Load(m_pf + 8 * n), Vec4Load(m_pf + 8 * n + 4), row.m_re, row.m_im);
        return row;
    }
};

// Element q at q * m_nStride complex values from the base.
struct CStridedRows {
    const float* m_pf;
    size_t m_nStride;
    CLanes Row(int n) const {
        const size_t s = 2 * m_nStride;
        const float* pf = m_pf + 4 * n * s;
        CLanes row;
        Vec4Deinterleave(Vec4LoadPairs(pf, pf + s), Vec4LoadPairs(pf + 2 * s, pf + 3 * s), row.m_re,
                         row.m_im);
        return row;
    }
};

constexpr int FftReverseBits(int nValue, int nBits) {
    int nReversed = 0;
    for (int b = 0; b < nBits; ++b) {
        nReversed = (nReversed << 1) | ((nValue >> b) & 1);
    }
    return nReversed;
}

// A contiguous block of 2^Bits elements in bit-reversed order: element q at bitrev(q).
template <int Bits>
struct CBitReversedRows {
    const float* m_pf;
    CLanes Row(int n) const {
        const float* pf0 = m_pf + 2 * FftReverseBits(4 * n, Bits);
        const float* pf1 = m_pf + 2 * FftReverseBits(4 * n + 1, Bits);
        const float* pf2 = m_pf + 2 * FftReverseBits(4 * n + 2, Bits);
        const float* pf3 = m_pf + 2 * FftReverseBits(4 * n + 3, Bits);
        CLanes row;
        Vec4Deinterleave(Vec4LoadPairs(pf0, pf1), Vec4LoadPairs(pf2, pf3), row.m_re, row.m_im);
        return row;
    }
};

// Where a codelet or pass puts four finished complex values, one per lane.
// Interleaved natural order, as callers' arrays hold them.
struct CStoreInterleaved {
    void operator()(float* pf, const CLanes& x) const {
        Vec4 a;
        Vec4 b;
        Vec4Interleave(x.m_re, x.m_im, a, b);
        Vec4Store(pf, a);
        Vec4Store(pf + 4, b);
    }
};

// Interleaved and multiplied by a scale.
struct CStoreScaled {
    Vec4 m_vScale;
    void operator()(float* pf, const CLanes& x) const {
        Vec4 a;
        Vec4 b;
        Vec4Interleave(x.m_re, x.m_im, a, b);
        Vec4Store(pf, a * m_vScale);
        Vec4Store(pf + 4, b * m_vScale);
    }
};

// Blocked split, the working format between the first and the last pass of a long transform:
// four real parts, then the four imaginary parts, in the place of the four interleaved values.
struct CStoreSplit {
    void operator()(float* pf, const CLanes& x) const {
        Vec4Store(pf, x.m_re);
        Vec4Store(pf + 4, x.m_im);
    }
};

inline CLanes LoadSplit(const float* pf) {
    return {Vec4Load(pf), Vec4Load(pf + 4)};
}

// 16-point DFT, element 4 n1 + n2 in row n1, lane n2: 4-point DFTs down the rows, rotation by
// e^(-j 2pi n2 k1 / 16), transpose, 4-point DFTs again. All input is read before any output is
// written, so pfOut may be the input.
template <bool Inv, typename Rows, typename Store>
inline void Codelet16(const Rows& rows, float* pfOut, const float* pfTw, const Store& store) {
    CLanes a0 = rows.Row(0);
    CLanes a1 = rows.Row(1);
    CLanes a2 = rows.Row(2);
    CLanes a3 = rows.Row(3);
    Dft4<Inv>(a0, a1, a2, a3);
    a1 = RotateLanes<Inv>(a1, pfTw);
    a2 = RotateLanes<Inv>(a2, pfTw + 8);
    a3 = RotateLanes<Inv>(a3, pfTw + 16);
    Vec4Transpose(a0.m_re, a1.m_re, a2.m_re, a3.m_re);
    Vec4Transpose(a0.m_im, a1.m_im, a2.m_im, a3.m_im);
    Dft4<Inv>(a0, a1, a2, a3);
    store(pfOut, a0);
    store(pfOut + 8, a1);
    store(pfOut + 16, a2);
    store(pfOut + 24, a3);
}

// 32-point DFT, element 4 n1 + n2 in row n1 (0..7), lane n2: 8-point DFTs down the rows,
// rotation by e^(-j 2pi n2 k1 / 32), two transposes, 4-point DFTs. Output k1 + 8 k2 comes from
// row k2 of the transposed block holding k1. pfOut may be the input.
template <bool Inv, typename Rows, typename Store>
inline void Codelet32(const Rows& rows, float* pfOut, const float* pfTw, const Store& store) {
    CLanes a[8];
#pragma GCC unroll 8
    for (int n = 0; n < 8; ++n) {
        a[n] = rows.Row(n);
    }
    Dft8<Inv>(a);
#pragma GCC unroll 8
    for (int k = 1; k < 8; ++k) {
        a[k] = RotateLanes<Inv>(a[k], pfTw + 8 * (k - 1));
    }
    Vec4Transpose(a[0].m_re, a[1].m_re, a[2].m_re, a[3].m_re);
    Vec4Transpose(a[0].m_im, a[1].m_im, a[2].m_im, a[3].m_im);
    Vec4Transpose(a[4].m_re, a[5].m_re, a[6].m_re, a[7].m_re);
    Vec4Transpose(a[4].m_im, a[5].m_im, a[6].m_im, a[7].m_im);
    Dft4<Inv>(a[0], a[1], a[2], a[3]);
    Dft4<Inv>(a[4], a[5], a[6], a[7]);
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
        store(pfOut + 16 * k, a[k]);
        store(pfOut + 16 * k + 8, a[4 + k]);
    }
}
