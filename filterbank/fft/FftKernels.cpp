// Transform kernels and their sequencing.
#include "filterbank/fft/FftKernels.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>

#include "filterbank/fft/FftCodelets.h"
#include "filterbank/fft/FftVec4.h"
#include "filterbank/fft/NspVector.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;
// The vector routines count in int; longer arrays go through them in pieces of this many.
constexpr size_t kVectorChunk = size_t{1} << 30;
// Generated twiddles advance by a double-precision rotation and are recomputed exactly this
// often, so their drift stays far below float rounding.
constexpr size_t kTwiddleResync = 64;
// Floats of one butterfly pair's twiddles: three rotations, a cos and a sin vector each.
constexpr size_t kPairTwiddleFloats = 24;

float* Floats(FloatComplex* p) {
    return reinterpret_cast<float*>(p);
}
const float* Floats(const FloatComplex* p) {
    return reinterpret_cast<const float*>(p);
}

void CopyBackward(const FloatComplex* pSrc, FloatComplex* pDst, size_t nCount) {
    while (nCount) {
        const size_t nPiece = std::min(nCount, kVectorChunk);
        nCount -= nPiece;
        nspcbCopy(pSrc + nCount, pDst + nCount, static_cast<int>(nPiece));
    }
}

void ScaleByInverseLength(FloatComplex* p, size_t nCount) {
    const float fScale = static_cast<float>(1.0 / static_cast<double>(nCount));
    float* pf = Floats(p);
    size_t nFloats = 2 * nCount;
    while (nFloats) {
        const size_t nPiece = std::min(nFloats, kVectorChunk);
        nspsbMpy1(fScale, pf, static_cast<int>(nPiece));
        pf += nPiece;
        nFloats -= nPiece;
    }
}

void BitReverseInPlace(const CFftTable& table, FloatComplex* p) {
    if (table.m_pnSwaps) {
        const uint32_t* pn = table.m_pnSwaps;
        for (size_t k = 0; k < table.m_nSwaps; ++k, pn += 2) {
            std::swap(p[pn[0]], p[pn[1]]);
        }
        return;
    }
    const uint32_t nCount = uint32_t{1} << table.m_nOrder;
    for (uint32_t i = 0; i < nCount; ++i) {
        const uint32_t j = FftBitReverse(table, i);
        if (i < j) {
            std::swap(p[i], p[j]);
        }
    }
}

void BitReverseCopy(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst) {
    const uint32_t nCount = uint32_t{1} << table.m_nOrder;
    for (uint32_t i = 0; i < nCount; ++i) {
        pDst[FftBitReverse(table, i)] = pSrc[i];
    }
}

// Orders 1 to 5 in one register-resident kernel; pSrc may be pDst.
template <bool Inv>
void RunShort(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst, bool bScale) {
    const size_t nCount = size_t{1} << table.m_nOrder;
    const float fScale = bScale ? static_cast<float>(1.0 / static_cast<double>(nCount)) : 1.0f;
    switch (table.m_nOrder) {
        case 1: {
            const FloatComplex x0 = pSrc[0];
            const FloatComplex x1 = pSrc[1];
            pDst[0] = {(x0.re + x1.re) * fScale, (x0.im + x1.im) * fScale};
            pDst[1] = {(x0.re - x1.re) * fScale, (x0.im - x1.im) * fScale};
            break;
        }
        case 2:
        case 3: {
            CSplitComplex<float> a[8];
            for (size_t i = 0; i < nCount; ++i) {
                a[i] = {pSrc[i].re, pSrc[i].im};
            }
            if (nCount == 4) {
                Dft4<Inv>(a[0], a[1], a[2], a[3]);
            } else {
                Dft8<Inv>(a);
            }
            for (size_t i = 0; i < nCount; ++i) {
                pDst[i] = {a[i].m_re * fScale, a[i].m_im * fScale};
            }
            break;
        }
        case 4:
            if (bScale) {
                Codelet16<Inv, true>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                                     fScale);
            } else {
                Codelet16<Inv, false>(CContiguousRows{Floats(pSrc)}, Floats(pDst),
                                      table.m_pfCodelet, fScale);
            }
            break;
        default:
            if (bScale) {
                Codelet32<Inv, true>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                                     fScale);
            } else {
                Codelet32<Inv, false>(CContiguousRows{Floats(pSrc)}, Floats(pDst),
                                      table.m_pfCodelet, fScale);
            }
            break;
    }
}

// First pass from natural-order pSrc: block b of pDst becomes the DFT of the subsequence
// pSrc[r + M q], q = 0 .. 2^first - 1, with r = bitrev(b * 2^first) and M = N / 2^first; the
// bit reversal of the decimation in time happens in the addressing.
template <bool Inv>
void FirstPassGather(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst) {
    const int nFirst = table.m_nFirstOrder;
    const uint32_t nBlocks = uint32_t{1} << (table.m_nOrder - nFirst);
    for (uint32_t b = 0; b < nBlocks; ++b) {
        const uint32_t r = FftBitReverse(table, b << nFirst);
        const CStridedRows rows{Floats(pSrc + r), nBlocks};
        float* pfOut = Floats(pDst + (size_t{b} << nFirst));
        if (nFirst == 4) {
            Codelet16<Inv, false>(rows, pfOut, table.m_pfCodelet, 1.0f);
        } else {
            Codelet32<Inv, false>(rows, pfOut, table.m_pfCodelet, 1.0f);
        }
    }
}

// First pass over data already in bit-reversed order: each block holds its subsequence in
// bit-reversed order and is transformed where it lies.
template <bool Inv>
void FirstPassInPlace(const CFftTable& table, FloatComplex* p) {
    const int nFirst = table.m_nFirstOrder;
    const size_t nBlocks = size_t{1} << (table.m_nOrder - nFirst);
    float* pf = Floats(p);
    const size_t nBlockFloats = size_t{2} << nFirst;
    for (size_t b = 0; b < nBlocks; ++b, pf += nBlockFloats) {
        if (nFirst == 4) {
            Codelet16<Inv, false>(CBitReversedRows<4>{pf}, pf, table.m_pfCodelet, 1.0f);
        } else {
            Codelet32<Inv, false>(CBitReversedRows<5>{pf}, pf, table.m_pfCodelet, 1.0f);
        }
    }
}

// x times the forward twiddles (c, c', ...) and (-s, s, ...) of two butterflies, or times
// their conjugates when Inv.
template <bool Inv>
inline Vec4 RotatePairs(Vec4 x, const float* pfTw) {
    const Vec4 c = Vec4Load(pfTw);
    const Vec4 s = Vec4Load(pfTw + 4);
    const Vec4 xc = x * c;
    const Vec4 xs = Vec4SwapPairs(x) * s;
    return Inv ? xc - xs : xc + xs;
}

// Two neighbouring radix-4 butterflies at pf, quarters nQuarterFloats apart. The quarters hold
// the DFTs of the subsequences with residues 0, 2, 1, 3 (bit-reversed order).
template <bool Inv>
inline void Butterflies(float* pf, size_t nQuarterFloats, const float* pfTw) {
    float* pf1 = pf + nQuarterFloats;
    float* pf2 = pf1 + nQuarterFloats;
    float* pf3 = pf2 + nQuarterFloats;
    const Vec4 b0 = Vec4Load(pf);
    const Vec4 b2 = RotatePairs<Inv>(Vec4Load(pf1), pfTw + 8);
    const Vec4 b1 = RotatePairs<Inv>(Vec4Load(pf2), pfTw);
    const Vec4 b3 = RotatePairs<Inv>(Vec4Load(pf3), pfTw + 16);
    const Vec4 t0 = b0 + b2;
    const Vec4 t1 = b0 - b2;
    const Vec4 t2 = b1 + b3;
    // -j (b1 - b3): swap the parts and negate the new imaginary one.
    const Vec4 t3 = Vec4NegateOdd(Vec4SwapPairs(b1 - b3));
    Vec4Store(pf, t0 + t2);
    Vec4Store(pf2, t0 - t2);
    Vec4Store(pf1, Inv ? t1 - t3 : t1 + t3);
    Vec4Store(pf3, Inv ? t1 + t3 : t1 - t3);
}

// One radix-4 pass joining blocks of nQuarter points into blocks of 4 nQuarter, twiddles from
// the table.
template <bool Inv>
void TabledPass(float* pf, size_t nCount, size_t nQuarter, const float* pfTw) {
    const size_t nQuarterFloats = 2 * nQuarter;
    for (size_t nBase = 0; nBase < nCount; nBase += 4 * nQuarter) {
        float* pfGroup = pf + 2 * nBase;
        const float* pfW = pfTw;
        for (size_t j = 0; j < nQuarter; j += 2, pfGroup += 4, pfW += kPairTwiddleFloats) {
            Butterflies<Inv>(pfGroup, nQuarterFloats, pfW);
        }
    }
}

// The same pass for spans beyond the tables: the twiddles of each butterfly pair are generated
// once and used in every group.
template <bool Inv>
void GeneratedPass(float* pf, size_t nCount, size_t nQuarter) {
    const size_t nSpan = 4 * nQuarter;
    const double dStepAngle = -kTwoPi / static_cast<double>(nSpan);
    const std::complex<double> step = std::polar(1.0, dStepAngle);
    std::complex<double> w;
    alignas(16) float afTw[kPairTwiddleFloats];
    const size_t nQuarterFloats = 2 * nQuarter;
    for (size_t j = 0; j < nQuarter; j += 2) {
        for (size_t nLane = 0; nLane < 2; ++nLane) {
            const size_t jj = j + nLane;
            w = jj % kTwiddleResync == 0 ? std::polar(1.0, dStepAngle * static_cast<double>(jj))
                                         : w * step;
            std::complex<double> wr = w;
            for (size_t r = 0; r < 3; ++r) {
                float* pfW = afTw + 8 * r;
                const float fCos = static_cast<float>(wr.real());
                const float fNegSin = static_cast<float>(wr.imag());
                pfW[2 * nLane] = fCos;
                pfW[2 * nLane + 1] = fCos;
                pfW[4 + 2 * nLane] = -fNegSin;
                pfW[4 + 2 * nLane + 1] = fNegSin;
                wr *= w;
            }
        }
        for (size_t nBase = 0; nBase < nCount; nBase += nSpan) {
            Butterflies<Inv>(pf + 2 * (nBase + j), nQuarterFloats, afTw);
        }
    }
}

template <bool Inv>
void Radix4Passes(const CFftTable& table, FloatComplex* p) {
    const size_t nCount = size_t{1} << table.m_nOrder;
    const size_t nTabledSpan = size_t{1} << kFftTabledSpanOrder;
    const float* pfTw = table.m_pfPasses;
    for (size_t nQuarter = size_t{1} << table.m_nFirstOrder; 4 * nQuarter <= nCount;
         nQuarter *= 4) {
        if (4 * nQuarter <= nTabledSpan) {
            TabledPass<Inv>(Floats(p), nCount, nQuarter, pfTw);
            pfTw += nQuarter / 2 * kPairTwiddleFloats;
        } else {
            GeneratedPass<Inv>(Floats(p), nCount, nQuarter);
        }
    }
}

template <bool Inv>
void Run(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst,
         const CFftRequest& request) {
    const size_t nCount = size_t{1} << table.m_nOrder;
    if (!table.m_nFirstOrder || table.m_nOrder == table.m_nFirstOrder) {
        if (request.m_bInBitRev) {
            if (pSrc != pDst) {
                BitReverseCopy(table, pSrc, pDst);
            } else {
                BitReverseInPlace(table, pDst);
            }
            pSrc = pDst;
        }
        RunShort<Inv>(table, pSrc, pDst, request.m_bScale);
    } else {
        // The passes want bit-reversed data; gathering from natural-order input does the
        // reversal on the way, otherwise the data is reversed (or already is) where it lies.
        if (request.m_bInBitRev) {
            if (pSrc != pDst) {
                CopyBackward(pSrc, pDst, nCount);
            }
            FirstPassInPlace<Inv>(table, pDst);
        } else if (pSrc != pDst) {
            FirstPassGather<Inv>(table, pSrc, pDst);
        } else {
            BitReverseInPlace(table, pDst);
            FirstPassInPlace<Inv>(table, pDst);
        }
        Radix4Passes<Inv>(table, pDst);
        if (request.m_bScale) {
            ScaleByInverseLength(pDst, nCount);
        }
    }
    if (request.m_bOutBitRev) {
        BitReverseInPlace(table, pDst);
    }
}

}  // namespace

void FftRun(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst,
            const CFftRequest& request) {
    if (request.m_bInverse) {
        Run<true>(table, pSrc, pDst, request);
    } else {
        Run<false>(table, pSrc, pDst, request);
    }
}
