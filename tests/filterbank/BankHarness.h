// Test harness: the K band FIFOs between an analysis and a synthesis bank, and the way the
// filters drive the pair (split while input remains, recombine whatever the FIFOs hold).
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <vector>

#include "filterbank/CRecom.h"
#include "filterbank/CSplit.h"
#include "filters/common/CFloatQueue.h"

struct BankSizes {
    int nK, nN, nM;
};

inline void PrintTo(const BankSizes& sizes, std::ostream* pOut) {
    *pOut << "K" << sizes.nK << "/N" << sizes.nN << "/M" << sizes.nM;
}

// The two size sets the filters use: above 12000 Hz, and otherwise.
constexpr BankSizes kWideBank{32, 16, 128};
constexpr BankSizes kNarrowBank{16, 8, 64};

class BandFifos {
public:
    BandFifos(int nK, int nSize) : m_queues(nK) {
        for (auto& pQueue : m_queues) {
            pQueue = std::make_unique<CFloatQueue>();
            pQueue->Init(nSize, 0);
            m_pointers.push_back(pQueue.get());
        }
    }
    CFloatQueue** Get() { return m_pointers.data(); }
    CFloatQueue& operator[](int k) { return *m_queues[k]; }

private:
    std::vector<std::unique_ptr<CFloatQueue>> m_queues;
    std::vector<CFloatQueue*> m_pointers;
};

// Runs one channel (nStep floats apart, starting at pfIn) through split and recombine, in pieces
// of the given lengths (cycled; counted in samples), and returns everything recombined.
inline std::vector<float> SplitThenRecombine(CSplit& split, CRecom& recom, BandFifos& fifos,
                                             const float* pfIn, int nSamples, int nStep,
                                             const std::vector<int>& pieces) {
    std::vector<float> out;
    // Room for every step a band FIFO can hold.
    std::vector<float> block(static_cast<size_t>(split.m_N) * fifos[0].Capacity());
    int nDone = 0;
    for (size_t i = 0; nDone < nSamples; ++i) {
        const int nPiece = std::min(pieces[i % pieces.size()], nSamples - nDone);
        float* pfNext = const_cast<float*>(pfIn) + static_cast<size_t>(nDone) * nStep;
        int nRemaining = nPiece * nStep;
        while (nRemaining > 0) {
            split.Split(&pfNext, &nRemaining, nStep);
            int nOut = 0;
            recom.Recombine(block.data(), &nOut);
            out.insert(out.end(), block.begin(), block.begin() + nOut);
        }
        nDone += nPiece;
    }
    return out;
}
