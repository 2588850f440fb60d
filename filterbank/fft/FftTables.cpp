// Building, caching and releasing the per-order FFT tables.
#include "filterbank/fft/FftTables.h"

#include <cmath>
#include <cstdlib>

// One entry per order, indexed by order; static storage starts every field zeroed, so a null
// m_pvBlock marks an order as not built.
CFftTable g_aFftTables[kFftMaxOrder + 1];

namespace {

// Every offset and the block size are rounded to this, so each table starts on a 32-byte boundary
// and the size passed to aligned_alloc is a multiple of the alignment.
constexpr size_t kAlignment = 32;
constexpr double kTwoPi = 6.283185307179586476925286766559;
// Floats in one vector of four lanes, and in the twiddles of four butterflies (three rotations,
// a cos and a -sin vector each).
constexpr size_t kLanes = 4;
constexpr size_t kPassFloatsPerQuad = 3 * 2 * kLanes;

// Failures still to inject; each build attempt made while this is positive uses one up and fails.
int g_nFailAllocations = 0;

// Rounds up to a multiple of kAlignment: 36 becomes 64, 64 stays 64 and 0 stays 0.
size_t AlignUp(size_t nBytes) {
    return (nBytes + kAlignment - 1) / kAlignment * kAlignment;
}

// The byte offsets of one order's tables inside its block.
struct CTableLayout {
    size_t m_nRevOffset = 0;
    size_t m_nSwapsOffset = 0;
    size_t m_nSwaps = 0;
    size_t m_nCodeletOffset = 0;
    size_t m_nPassesOffset = 0;
    size_t m_nPassFloats = 0;
    size_t m_nBytes = 0;
};

// Takes bits from the low end and pushes them in at the bottom, so with 3 bits 1 (001) becomes 4
// (100) and 6 (110) becomes 3 (011).
uint32_t ReverseBits(uint32_t nValue, int nBits) {
    uint32_t nReversed = 0;
    for (int b = 0; b < nBits; ++b) {
        nReversed = (nReversed << 1) | ((nValue >> b) & 1);
    }
    return nReversed;
}

// The order left after the first pass must be even so that whole radix-4 passes finish it: order 9
// gives 4 + 5 % 2 = 5, leaving 4 bits for two passes, and order 10 gives 4, leaving 6 bits for
// three.
int FirstPassOrder(int nOrder) {
    if (nOrder < kFftFirstPassMinOrder) {
        return 0;
    }
    return kFftFirstPassMinOrder + (nOrder - kFftFirstPassMinOrder) % 2;
}

// Counts each exchange once and skips indices equal to their own reversal: order 3 has the pairs
// (1, 4) and (3, 6), so the count is 2.
size_t CountSwaps(int nOrder) {
    const uint32_t nSize = uint32_t{1} << nOrder;
    size_t nSwaps = 0;
    for (uint32_t i = 0; i < nSize; ++i) {
        nSwaps += i < ReverseBits(i, nOrder);
    }
    return nSwaps;
}

// Calls fn(L) for every radix-4 pass with a tabled span, in the order the transform runs them.
template <typename Fn>
void ForEachTabledPass(int nOrder, Fn fn) {
    const int nFirst = FirstPassOrder(nOrder);
    if (nFirst == 0) {
        return;
    }
    // Order 9 with first order 5 calls fn(32) and fn(128). Order 14 with first order 4 calls it
    // for spans 2^6 to 2^12 and leaves 2^14 to the generated pass.
    const int nLastSpan = nOrder < kFftTabledSpanOrder ? nOrder : kFftTabledSpanOrder;
    for (int nSpan = nFirst + 2; nSpan <= nLastSpan; nSpan += 2) {
        fn(size_t{1} << (nSpan - 2));
    }
}

CTableLayout PlanLayout(int nOrder) {
    CTableLayout layout;
    // The reversal table covers the wider upper half of the bits; FftBitReverse also uses it for
    // the narrower lower half.
    const int nHighBits = nOrder - nOrder / 2;
    size_t nBytes = 0;
    layout.m_nRevOffset = nBytes;
    nBytes = AlignUp(nBytes + (size_t{1} << nHighBits) * sizeof(uint32_t));
    if (nOrder <= kFftSwapListMaxOrder) {
        layout.m_nSwaps = CountSwaps(nOrder);
        layout.m_nSwapsOffset = nBytes;
        nBytes = AlignUp(nBytes + 2 * layout.m_nSwaps * sizeof(uint32_t));
    }
    const int nFirst = FirstPassOrder(nOrder);
    if (nFirst) {
        layout.m_nCodeletOffset = nBytes;
        // Row 0 rotates by 1 and needs no twiddles, so a 16-point first pass stores 3 rows and a
        // 32-point one stores 7, eight floats each.
        const size_t nRows = (size_t{1} << (nFirst - 2)) - 1;
        nBytes = AlignUp(nBytes + nRows * 2 * kLanes * sizeof(float));
    }
    // Each four butterflies take three rotations of eight floats. Quarters are at least 16, so the
    // division by four is exact.
    ForEachTabledPass(nOrder, [&](size_t nQuarter) {
        layout.m_nPassFloats += nQuarter / kLanes * kPassFloatsPerQuad;
    });
    layout.m_nPassesOffset = nBytes;
    nBytes = AlignUp(nBytes + layout.m_nPassFloats * sizeof(float));
    layout.m_nBytes = nBytes;
    return layout;
}

// cos and -sin of 2 pi m / nSpan, in double precision before rounding to float.
void ForwardTwiddle(size_t m, size_t nSpan, float& fCos, float& fNegSin) {
    const double dAngle = kTwoPi * static_cast<double>(m % nSpan) / static_cast<double>(nSpan);
    fCos = static_cast<float>(std::cos(dAngle));
    fNegSin = static_cast<float>(-std::sin(dAngle));
}

// Row k, lane n holds twiddle n k of the span; for 16 points, row 2 lane 3 holds the cos and -sin
// of 2 pi 6 / 16. Rows are consecutive, matching the pfTw + 8 (k - 1) offsets the codelets read.
void FillCodelet(float* pf, int nFirst) {
    const size_t nSpan = size_t{1} << nFirst;
    const size_t nRows = nSpan / kLanes;
    for (size_t k = 1; k < nRows; ++k) {
        for (size_t n = 0; n < kLanes; ++n) {
            ForwardTwiddle(n * k, nSpan, pf[n], pf[kLanes + n]);
        }
        pf += 2 * kLanes;
    }
}

// Writes the floats PlanLayout counted, in the same pass order, as r = 1, 2, 3 for each four
// butterflies: the 24-float stride Radix4Pass advances per group.
void FillPasses(float* pf, int nOrder) {
    ForEachTabledPass(nOrder, [&](size_t nQuarter) {
        const size_t nSpan = 4 * nQuarter;
        for (size_t j = 0; j < nQuarter; j += kLanes) {
            for (size_t r = 1; r <= 3; ++r) {
                for (size_t nLane = 0; nLane < kLanes; ++nLane) {
                    ForwardTwiddle(r * (j + nLane), nSpan, pf[nLane], pf[kLanes + nLane]);
                }
                pf += 2 * kLanes;
            }
        }
    });
}

bool BuildInto(int nOrder) {
    const CTableLayout layout = PlanLayout(nOrder);
    // The injected failure is checked before the real allocation, so nothing is allocated on that
    // path.
    if (g_nFailAllocations > 0) {
        --g_nFailAllocations;
        return false;
    }
    void* pvBlock = std::aligned_alloc(kAlignment, layout.m_nBytes);
    if (!pvBlock) {
        return false;
    }
    char* pBytes = static_cast<char*>(pvBlock);
    CFftTable& table = g_aFftTables[nOrder];
    table.m_nOrder = nOrder;
    // For order 10 this is 1/1024, which is exact in float because it is a power of two.
    table.m_fInverseLength = static_cast<float>(1.0 / static_cast<double>(size_t{1} << nOrder));

    const int nHighBits = nOrder - nOrder / 2;
    uint32_t* pnRev = reinterpret_cast<uint32_t*>(pBytes + layout.m_nRevOffset);
    // There are at most 2^16 entries, since order 31 has 16 high bits.
    for (uint32_t i = 0; i < (uint32_t{1} << nHighBits); ++i) {
        pnRev[i] = ReverseBits(i, nHighBits);
    }
    table.m_pnRev = pnRev;

    table.m_pnSwaps = nullptr;
    table.m_nSwaps = layout.m_nSwaps;
    if (nOrder <= kFftSwapListMaxOrder) {
        uint32_t* pnSwaps = reinterpret_cast<uint32_t*>(pBytes + layout.m_nSwapsOffset);
        // Pairs are written in ascending i, exactly as many as CountSwaps sized this region for.
        size_t nPair = 0;
        for (uint32_t i = 0; i < (uint32_t{1} << nOrder); ++i) {
            const uint32_t j = ReverseBits(i, nOrder);
            if (i < j) {
                pnSwaps[2 * nPair] = i;
                pnSwaps[2 * nPair + 1] = j;
                ++nPair;
            }
        }
        table.m_pnSwaps = pnSwaps;
    }

    table.m_nFirstOrder = FirstPassOrder(nOrder);
    table.m_pfCodelet = nullptr;
    if (table.m_nFirstOrder) {
        float* pfCodelet = reinterpret_cast<float*>(pBytes + layout.m_nCodeletOffset);
        FillCodelet(pfCodelet, table.m_nFirstOrder);
        table.m_pfCodelet = pfCodelet;
    }

    float* pfPasses = reinterpret_cast<float*>(pBytes + layout.m_nPassesOffset);
    FillPasses(pfPasses, nOrder);
    table.m_pfPasses = pfPasses;

    // Published last: a non-null block marks the tables complete.
    table.m_pvBlock = pvBlock;
    return true;
}

}  // namespace

// A failed build flushes every order, resetting their entries, before the single retry; with two
// injected failures this returns null.
const CFftTable* FftTableBuild(int nOrder) {
    if (!BuildInto(nOrder)) {
        FftTableFlush();
        if (!BuildInto(nOrder)) {
            return nullptr;
        }
    }
    return &g_aFftTables[nOrder];
}

void FftTableRelease(int nOrder) {
    CFftTable& table = g_aFftTables[nOrder];
    // Freeing a null block does nothing, so releasing an absent order only resets its already
    // zeroed entry.
    std::free(table.m_pvBlock);
    table = CFftTable{};
}

void FftTableFlush() {
    for (int nOrder = 0; nOrder <= kFftMaxOrder; ++nOrder) {
        FftTableRelease(nOrder);
    }
}

bool FftTableIsBuilt(int nOrder) {
    return g_aFftTables[nOrder].m_pvBlock != nullptr;
}

// Zero or a negative count turns injection off, since BuildInto only fails while the count is
// positive.
void FftTableFailAllocations(int nCount) {
    g_nFailAllocations = nCount;
}
