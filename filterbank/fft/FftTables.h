// The process-wide cache of FFT tables, one set per order, built on first use and kept until
// released for that order or until the whole cache is flushed after a failed allocation. Each
// order's set lives in one 32-byte aligned block. The cache is unlocked: the tables are built,
// used and released on one thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int kFftMaxOrder = 31;
// Radix-4 passes spanning at most 2^12 points read precomputed twiddle vectors; longer spans
// (orders above 12 only) generate theirs as they go, so no order needs tables of its own size.
constexpr int kFftTabledSpanOrder = 12;
// Up to this order the in-place bit reversal runs from a list of swap pairs.
constexpr int kFftSwapListMaxOrder = 12;
// Orders from 4 up begin with a 16-point (even order) or a 32-point (odd order) first pass.
constexpr int kFftFirstPassMinOrder = 4;

// The tables one order's transforms read. Twiddles are derived from w = (cos t, -sin t),
// t = 2 pi m / span, the forward rotation; an inverse transform conjugates them as it goes.
struct CFftTable {
    int m_nOrder;
    float m_fInverseLength;     // 1.0 / 2^order, the inverse transform's scale
    void* m_pvBlock;            // the owned aligned block holding every table below; null: absent
    const uint32_t* m_pnRev;    // bit reversal of (order - order/2)-bit numbers
    const uint32_t* m_pnSwaps;  // pairs (i, bitrev(i)) with i < bitrev(i); null above order 12
    size_t m_nSwaps;            // number of pairs
    int m_nFirstOrder;          // 4 or 5: order of the first pass's codelet; 0 below order 4
    // Codelet twiddles: for row k = 1 .. 2^(first order - 2) - 1, four lanes of cos(2 pi n k / M)
    // followed by four lanes of -sin(2 pi n k / M), n = 0..3, M = 2^(first order).
    const float* m_pfCodelet;
    // Radix-4 pass twiddles, pass after pass while the span is tabled: for each four butterflies
    // j .. j+3 and r = 1, 2, 3, four lanes of cos and four of -sin of 2 pi r (j + lane) / span.
    const float* m_pfPasses;
};

extern CFftTable g_aFftTables[kFftMaxOrder + 1];

// Builds the tables of an order (0..31); when an allocation fails, flushes the whole cache and
// tries once more. Returns null when that fails too.
const CFftTable* FftTableBuild(int nOrder);

// The tables of an order, built when missing; null when they cannot be allocated.
inline const CFftTable* FftTableFetch(int nOrder) {
    const CFftTable* pTable = &g_aFftTables[nOrder];
    return pTable->m_pvBlock ? pTable : FftTableBuild(nOrder);
}

// Releases the tables of an order (0..31); absent tables are left alone.
void FftTableRelease(int nOrder);
// Releases the tables of every order.
void FftTableFlush();
// True while the tables of an order exist.
bool FftTableIsBuilt(int nOrder);

// Test seam: the next nCount table allocations fail as if memory were exhausted. Production code
// never calls it.
void FftTableFailAllocations(int nCount);

// Bit reversal of an order-bit number, from the table of that order.
inline uint32_t FftBitReverse(const CFftTable& table, uint32_t nIndex) {
    const int nLowBits = table.m_nOrder / 2;
    const int nHighBits = table.m_nOrder - nLowBits;
    const uint32_t nLow = nIndex & ((uint32_t{1} << nLowBits) - 1);
    const uint32_t nHigh = nIndex >> nLowBits;
    // Reversing a low-half number over the high half's width shifts it up by the difference.
    return ((table.m_pnRev[nLow] >> (nHighBits - nLowBits)) << nHighBits) | table.m_pnRev[nHigh];
}
