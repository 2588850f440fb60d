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
// Butterflies handled together, one per lane, and the floats of their twiddles: three
// rotations, a cos and a -sin vector each.
constexpr size_t kLanes = 4;
constexpr size_t kQuadTwiddleFloats = 3 * 2 * kLanes;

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

void ScaleByInverseLength(const CFftTable& table, FloatComplex* p) {
    const float fScale = table.m_fInverseLength;
    const size_t nCount = size_t{1} << table.m_nOrder;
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
    const float fScale = bScale ? table.m_fInverseLength : 1.0f;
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
                Codelet16<Inv>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                               CStoreScaled{Vec4Splat(fScale)});
            } else {
                Codelet16<Inv>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                               CStoreInterleaved{});
            }
            break;
        default:
            if (bScale) {
                Codelet32<Inv>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                               CStoreScaled{Vec4Splat(fScale)});
            } else {
                Codelet32<Inv>(CContiguousRows{Floats(pSrc)}, Floats(pDst), table.m_pfCodelet,
                               CStoreInterleaved{});
            }
            break;
    }
}

// First pass from natural-order pSrc: block b of pDst becomes the DFT of the subsequence
// pSrc[r + M q], q = 0 .. 2^first - 1, with r = bitrev(b * 2^first) and M = N / 2^first; the
// bit reversal of the decimation in time happens in the addressing. The result is left in
// blocked split format for the passes.
template <bool Inv>
void FirstPassGather(const CFftTable& table, const FloatComplex* pSrc, FloatComplex* pDst) {
    const int nFirst = table.m_nFirstOrder;
    const uint32_t nBlocks = uint32_t{1} << (table.m_nOrder - nFirst);
    for (uint32_t b = 0; b < nBlocks; ++b) {
        const uint32_t r = FftBitReverse(table, b << nFirst);
        const CStridedRows rows{Floats(pSrc + r), nBlocks};
        float* pfOut = Floats(pDst + (size_t{b} << nFirst));
        if (nFirst == 4) {
            Codelet16<Inv>(rows, pfOut, table.m_pfCodelet, CStoreSplit{});
        } else {
            Codelet32<Inv>(rows, pfOut, table.m_pfCodelet, CStoreSplit{});
        }
    }
}

// First pass over data already in bit-reversed order: each block holds its subsequence in
// bit-reversed order and is transformed where it lies, into blocked split format.
template <bool Inv>
void FirstPassInPlace(const CFftTable& table, FloatComplex* p) {
    const int nFirst = table.m_nFirstOrder;
    const size_t nBlocks = size_t{1} << (table.m_nOrder - nFirst);
    float* pf = Floats(p);
    const size_t nBlockFloats = size_t{2} << nFirst;
    for (size_t b = 0; b < nBlocks; ++b, pf += nBlockFloats) {
        if (nFirst == 4) {
            Codelet16<Inv>(CBitReversedRows<4>{pf}, pf, table.m_pfCodelet, CStoreSplit{});
        } else {
            Codelet32<Inv>(CBitReversedRows<5>{pf}, pf, table.m_pfCodelet, CStoreSplit{});
        }
    }
}

// Four neighbouring radix-4 butterflies, one per lane, on blocked split data at pf, quarters
// nQuarterFloats apart. The quarters hold the DFTs of the subsequences with residues 0, 2, 1, 3
// (bit-reversed order); the twiddles of rotations 1, 2, 3 follow each other at pfTw.
template <bool Inv, typename Store>
inline void Butterflies(float* pf, size_t nQuarterFloats, const float* pfTw, const Store& store) {
    float* pf1 = pf + nQuarterFloats;
    float* pf2 = pf1 + nQuarterFloats;
    float* pf3 = pf2 + nQuarterFloats;
    CLanes b0 = LoadSplit(pf);
    CLanes b1 = RotateLanes<Inv>(LoadSplit(pf2), pfTw);
    CLanes b2 = RotateLanes<Inv>(LoadSplit(pf1), pfTw + 2 * kLanes);
    CLanes b3 = RotateLanes<Inv>(LoadSplit(pf3), pfTw + 4 * kLanes);
    Dft4<Inv>(b0, b1, b2, b3);
    store(pf, b0);
    store(pf1, b1);
    store(pf2, b2);
    store(pf3, b3);
}

// One radix-4 pass joining blocks of nQuarter points into blocks of 4 nQuarter, twiddles from
// the table.
template <bool Inv, typename Store>
void TabledPass(float* pf, size_t nCount, size_t nQuarter, const float* pfTw, const Store& store) {
    const size_t nQuarterFloats = 2 * nQuarter;
    for (size_t nBase = 0; nBase < nCount; nBase += 4 * nQuarter) {
        float* pfGroup = pf + 2 * nBase;
        const float* pfW = pfTw;
        for (size_t j = 0; j < nQuarter;
             j += kLanes, pfGroup += 2 * kLanes, pfW += kQuadTwiddleFloats) {
            Butterflies<Inv>(pfGroup, nQuarterFloats, pfW, store);
        }
    }
}

// The same pass for spans beyond the tables: the twiddles of each four butterflies are
// generated once and used in every group.
template <bool Inv, typename Store>
void GeneratedPass(float* pf, size_t nCount, size_t nQuarter, const Store& store) {
    const size_t nSpan = 4 * nQuarter;
    const double dStepAngle = -kTwoPi / static_cast<double>(nSpan);
    const std::complex<double> step = std::polar(1.0, dStepAngle);
    std::complex<double> w;
    alignas(16) float afTw[kQuadTwiddleFloats];
    const size_t nQuarterFloats = 2 * nQuarter;
    for (size_t j = 0; j < nQuarter; j += kLanes) {
        for (size_t nLane = 0; nLane < kLanes; ++nLane) {
            const size_t jj = j + nLane;
            w = jj % kTwiddleResync == 0 ? std::polar(1.0, dStepAngle * static_cast<double>(jj))
                                         : w * step;
            std::complex<double> wr = w;
            for (size_t r = 0; r < 3; ++r) {
                afTw[2 * kLanes * r + nLane] = static_cast<float>(wr.real());
                afTw[2 * kLanes * r + kLanes + nLane] = static_cast<float>(wr.imag());
                wr *= w;
            }
        }
        for (size_t nBase = 0; nBase < nCount; nBase += nSpan) {
            Butterflies<Inv>(pf + 2 * (nBase + j), nQuarterFloats, afTw, store);
        }
    }
}

template <bool Inv, typename Store>
void Radix4Pass(float* pf, size_t nCount, size_t nQuarter, const float*& pfTw, const Store& store) {
    if (4 * nQuarter <= (size_t{1} << kFftTabledSpanOrder)) {
        TabledPass<Inv>(pf, nCount, nQuarter, pfTw, store);
        pfTw += nQuarter / kLanes * kQuadTwiddleFloats;
    } else {
        GeneratedPass<Inv>(pf, nCount, nQuarter, store);
    }
}

// The passes after the first, on blocked split data; the last one writes interleaved values.
template <bool Inv>
void Radix4Passes(const CFftTable& table, FloatComplex* p) {
    const size_t nCount = size_t{1} << table.m_nOrder;
    const float* pfTw = table.m_pfPasses;
    size_t nQuarter = size_t{1} << table.m_nFirstOrder;
    for (; 4 * nQuarter < nCount; nQuarter *= 4) {
        Radix4Pass<Inv>(Floats(p), nCount, nQuarter, pfTw, CStoreSplit{});
    }
    Radix4Pass<Inv>(Floats(p), nCount, nQuarter, pfTw, CStoreInterleaved{});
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
            ScaleByInverseLength(table, pDst);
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
