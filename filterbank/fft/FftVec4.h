// Four-lane float vectors for the FFT kernels: SSE2 on x86-64 (always present there), plain
// arrays elsewhere. Only the operations the kernels need. Memory accesses are unaligned.
#pragma once

#if defined(__SSE2__) && !defined(NK_FFT_PORTABLE)
#include <emmintrin.h>

struct Vec4 {
    __m128 m_v;
};

inline Vec4 operator+(Vec4 a, Vec4 b) {
    return {_mm_add_ps(a.m_v, b.m_v)};
}
inline Vec4 operator-(Vec4 a, Vec4 b) {
    return {_mm_sub_ps(a.m_v, b.m_v)};
}
inline Vec4 operator*(Vec4 a, Vec4 b) {
    return {_mm_mul_ps(a.m_v, b.m_v)};
}
inline Vec4 Vec4Splat(float f) {
    return {_mm_set1_ps(f)};
}
inline Vec4 Vec4Load(const float* pf) {
    return {_mm_loadu_ps(pf)};
}
inline void Vec4Store(float* pf, Vec4 a) {
    _mm_storeu_ps(pf, a.m_v);
}
// Two complex values from two places: (p0.re, p0.im, p1.re, p1.im).
inline Vec4 Vec4LoadPairs(const float* pf0, const float* pf1) {
    const __m128d lo = _mm_load_sd(reinterpret_cast<const double*>(pf0));
    return {_mm_castpd_ps(_mm_loadh_pd(lo, reinterpret_cast<const double*>(pf1)))};
}
// (a1, a0, a3, a2): swaps the parts of each complex value.
inline Vec4 Vec4SwapPairs(Vec4 a) {
    return {_mm_shuffle_ps(a.m_v, a.m_v, _MM_SHUFFLE(2, 3, 0, 1))};
}
// (a0, -a1, a2, -a3): conjugates each complex value.
inline Vec4 Vec4NegateOdd(Vec4 a) {
    return {_mm_xor_ps(a.m_v, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f))};
}
// (r0, i0, r1, i1), (r2, i2, r3, i3) -> (r0, r1, r2, r3), (i0, i1, i2, i3).
inline void Vec4Deinterleave(Vec4 a, Vec4 b, Vec4& re, Vec4& im) {
    re.m_v = _mm_shuffle_ps(a.m_v, b.m_v, _MM_SHUFFLE(2, 0, 2, 0));
    im.m_v = _mm_shuffle_ps(a.m_v, b.m_v, _MM_SHUFFLE(3, 1, 3, 1));
}
// The inverse of Vec4Deinterleave.
inline void Vec4Interleave(Vec4 re, Vec4 im, Vec4& a, Vec4& b) {
    a.m_v = _mm_unpacklo_ps(re.m_v, im.m_v);
    b.m_v = _mm_unpackhi_ps(re.m_v, im.m_v);
}
// Transposes the 4 x 4 matrix whose rows are a, b, c, d.
inline void Vec4Transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d) {
    _MM_TRANSPOSE4_PS(a.m_v, b.m_v, c.m_v, d.m_v);
}

#else

struct Vec4 {
    float m_af[4];
};

inline Vec4 operator+(Vec4 a, Vec4 b) {
    return {{a.m_af[0] + b.m_af[0], a.m_af[1] + b.m_af[1], a.m_af[2] + b.m_af[2],
             a.m_af[3] + b.m_af[3]}};
}
inline Vec4 operator-(Vec4 a, Vec4 b) {
    return {{a.m_af[0] - b.m_af[0], a.m_af[1] - b.m_af[1], a.m_af[2] - b.m_af[2],
             a.m_af[3] - b.m_af[3]}};
}
inline Vec4 operator*(Vec4 a, Vec4 b) {
    return {{a.m_af[0] * b.m_af[0], a.m_af[1] * b.m_af[1], a.m_af[2] * b.m_af[2],
             a.m_af[3] * b.m_af[3]}};
}
inline Vec4 Vec4Splat(float f) {
    return {{f, f, f, f}};
}
inline Vec4 Vec4Load(const float* pf) {
    return {{pf[0], pf[1], pf[2], pf[3]}};
}
inline void Vec4Store(float* pf, Vec4 a) {
    for (int i = 0; i < 4; ++i) {
        pf[i] = a.m_af[i];
    }
}
inline Vec4 Vec4LoadPairs(const float* pf0, const float* pf1) {
    return {{pf0[0], pf0[1], pf1[0], pf1[1]}};
}
inline Vec4 Vec4SwapPairs(Vec4 a) {
    return {{a.m_af[1], a.m_af[0], a.m_af[3], a.m_af[2]}};
}
inline Vec4 Vec4NegateOdd(Vec4 a) {
    return {{a.m_af[0], -a.m_af[1], a.m_af[2], -a.m_af[3]}};
}
inline void Vec4Deinterleave(Vec4 a, Vec4 b, Vec4& re, Vec4& im) {
    re = {{a.m_af[0], a.m_af[2], b.m_af[0], b.m_af[2]}};
    im = {{a.m_af[1], a.m_af[3], b.m_af[1], b.m_af[3]}};
}
inline void Vec4Interleave(Vec4 re, Vec4 im, Vec4& a, Vec4& b) {
    a = {{re.m_af[0], im.m_af[0], re.m_af[1], im.m_af[1]}};
    b = {{re.m_af[2], im.m_af[2], re.m_af[3], im.m_af[3]}};
}
inline void Vec4Transpose(Vec4& a, Vec4& b, Vec4& c, Vec4& d) {
    const Vec4 r0 = a;
    const Vec4 r1 = b;
    const Vec4 r2 = c;
    const Vec4 r3 = d;
    a = {{r0.m_af[0], r1.m_af[0], r2.m_af[0], r3.m_af[0]}};
    b = {{r0.m_af[1], r1.m_af[1], r2.m_af[1], r3.m_af[1]}};
    c = {{r0.m_af[2], r1.m_af[2], r2.m_af[2], r3.m_af[2]}};
    d = {{r0.m_af[3], r1.m_af[3], r2.m_af[3], r3.m_af[3]}};
}

#endif
