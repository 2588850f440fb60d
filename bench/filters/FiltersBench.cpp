// The filter front end's Process on the file worker's 4096-byte stereo blocks, one second of audio
// per iteration, at each rate the demonstration plays and each switch combination; with Zoomcone
// on, the cancellers' SSE path against their scalar path. "realtime" is seconds of audio per
// second of CPU time, "per_frame" the CPU time per stereo frame.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

namespace {

constexpr int kBlockBytes = 4096;
// Seconds of audio before timing: the cancellers' priming, the banks' start-up drop and the
// noise reducers' floor tracking are long past by then.
constexpr int kWarmUpSeconds = 3;

// One second of the two microphones as 16-bit stereo PCM: a steady tone from straight ahead (on
// both at once) and noise from the side (on the second four samples later), so the cancellers
// adapt as they do on a recording.
std::vector<uint8_t> StereoSecond(int nRate) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kSideDelay = 4;
    std::mt19937 generator(5);
    std::normal_distribution<double> noise(0.0, 2000.0);
    std::vector<double> side(static_cast<size_t>(nRate) + kSideDelay);
    for (double& v : side) {
        v = noise(generator);
    }
    std::vector<uint8_t> pcm;
    auto append = [&pcm](double dValue) {
        const long nValue = std::clamp(std::lround(dValue), -32768L, 32767L);
        const uint16_t nBits = static_cast<uint16_t>(static_cast<int16_t>(nValue));
        pcm.push_back(static_cast<uint8_t>(nBits & 0xFF));
        pcm.push_back(static_cast<uint8_t>(nBits >> 8));
    };
    for (int n = 0; n < nRate; ++n) {
        const double dTone = 6000.0 * std::sin(2.0 * kPi * 440.0 * n / nRate);
        append(dTone + side[n + kSideDelay]);
        append(dTone + side[n]);
    }
    return pcm;
}

// Feeds the second of audio through the front end in 4096-byte blocks, each refilled from the
// source because Process filters it in place; the last block of the second is shorter.
void PlaySecond(CNKFilters* pFilters, const std::vector<uint8_t>& source,
                std::vector<uint8_t>* pBlock) {
    for (size_t nDone = 0; nDone < source.size(); nDone += kBlockBytes) {
        const int nBytes = static_cast<int>(std::min<size_t>(kBlockBytes, source.size() - nDone));
        std::memcpy(pBlock->data(), source.data() + nDone, nBytes);
        benchmark::DoNotOptimize(pFilters->Process(pBlock->data(), nBytes));
        benchmark::ClobberMemory();
    }
}

void FrontEndProcess(benchmark::State& state) {
    const int nRate = static_cast<int>(state.range(0));
    const int nZoomcone = static_cast<int>(state.range(1));
    const int nHushline = static_cast<int>(state.range(2));
    const bool bSse = state.range(3) != 0;
    const std::vector<uint8_t> source = StereoSecond(nRate);
    std::vector<uint8_t> block(kBlockBytes);

    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(nRate, 2, 16);
    RequestSwitches(filters, nZoomcone, nHushline);
    // The first Process applies the format and switches, building the cancellers for the rate;
    // they keep the path chosen here from then on.
    PlaySecond(&filters, source, &block);
    if (!bSse) {
        filters.m_pQMTR->SetVectorPath(FALSE);
    }
    for (int s = 1; s < kWarmUpSeconds; ++s) {
        PlaySecond(&filters, source, &block);
    }

    for (auto _ : state) {
        PlaySecond(&filters, source, &block);
    }
    state.counters["realtime"] =
        benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["per_frame"] = benchmark::Counter(
        nRate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::string label =
        nZoomcone ? (nHushline ? "both" : "zoomcone") : (nHushline ? "hushline" : "off");
    if (nZoomcone) {
        label += bSse ? " sse" : " scalar";
    }
    state.SetLabel(label);
}

void Combinations(benchmark::internal::Benchmark* pBench) {
    for (int nRate : {11025, 22050, 44100, 48000}) {
        pBench->Args({nRate, 0, 0, 1});
        pBench->Args({nRate, 0, 1, 1});
        pBench->Args({nRate, 1, 0, 1});
        pBench->Args({nRate, 1, 0, 0});
        pBench->Args({nRate, 1, 1, 1});
        pBench->Args({nRate, 1, 1, 0});
    }
}

}  // namespace

BENCHMARK(FrontEndProcess)
    ->ArgNames({"rate", "zoomcone", "hushline", "sse"})
    ->Apply(Combinations)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
