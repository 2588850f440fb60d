// The analysis bank followed by the synthesis bank, one second of audio per iteration, at the two
// size sets and the rates that use them. "realtime" is seconds of audio per second of CPU time.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "filterbank/CRecom.h"
#include "filterbank/CSplit.h"
#include "filters/common/CFloatQueue.h"

namespace {

// The filters feed 1024-frame blocks; the band FIFOs hold a block's worth of hops.
constexpr int kBlockFrames = 1024;

void SplitRecom(benchmark::State& state) {
    const int nRate = static_cast<int>(state.range(0));
    const bool bGain = state.range(1) != 0;
    const int nK = nRate > 12000 ? 32 : 16;
    const int nN = nK / 2;
    const int nM = nK * 4;

    std::vector<CFloatQueue> fifos(nK);
    std::vector<CFloatQueue*> pointers;
    for (CFloatQueue& fifo : fifos) {
        fifo.Init(kBlockFrames / nN + 1, 0);
        pointers.push_back(&fifo);
    }
    CSplit split;
    CRecom recom;
    split.Init(nK, nN, nM, pointers.data(), FALSE);
    recom.Init(nK, nN, nM, pointers.data());
    recom.EnableGain(bGain ? TRUE : FALSE);

    std::mt19937 generator(1);
    std::uniform_real_distribution<float> dist(-8000.0f, 8000.0f);
    std::vector<float> second(static_cast<size_t>(nRate));
    for (float& v : second) {
        v = dist(generator);
    }
    std::vector<float> out(static_cast<size_t>(nN) * fifos[0].Capacity());

    for (auto _ : state) {
        for (int nDone = 0; nDone < nRate; nDone += kBlockFrames) {
            float* pfIn = second.data() + nDone;
            int nRemaining = std::min(kBlockFrames, nRate - nDone);
            while (nRemaining > 0) {
                split.Split(&pfIn, &nRemaining, 1);
                int nOut = 0;
                recom.Recombine(out.data(), &nOut);
                benchmark::DoNotOptimize(out.data());
            }
        }
    }
    state.counters["realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.SetItemsProcessed(state.iterations() * nRate);
    state.SetLabel("K=" + std::to_string(nK) + (bGain ? " gain on" : " gain off"));
}

}  // namespace

BENCHMARK(SplitRecom)
    ->ArgNames({"rate", "gain"})
    ->Args({11025, 0})
    ->Args({11025, 1})
    ->Args({22050, 0})
    ->Args({22050, 1})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
