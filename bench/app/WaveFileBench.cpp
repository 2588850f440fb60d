// The wave file reader as the demonstration's file worker drives it: 4096-byte blocks of a
// stereo 16-bit recording, rewinding at the end of the data to loop. "realtime" is seconds of
// audio read per second of CPU time.
#include <vector>

#include <benchmark/benchmark.h>

#include "app/CWaveFile.h"
#include "tests/app/RiffBytes.h"
#include "tests/support/CTempFolder.h"

namespace {

constexpr unsigned int kBlockBytes = 4096;
constexpr unsigned int kRate = 11025;
constexpr unsigned int kFrameBytes = 4;  // stereo, 16 bits
constexpr unsigned int kSeconds = 30;

void ReadBlocks(benchmark::State& state) {
    CTempFolder folder;
    const std::string sPath = folder.Write(
        "demo.wav", riff::Riff(riff::PcmFormatChunk(2, kRate, 16) +
                               riff::Chunk("data", riff::Pattern(kSeconds * kRate * kFrameBytes))));
    CWaveFile file;
    if (!file.Open(sPath.c_str())) {
        state.SkipWithError("cannot open the recording");
        return;
    }
    std::vector<unsigned char> block(kBlockBytes);
    std::int64_t nBytes = 0;
    for (auto _ : state) {
        unsigned int cbRead = file.Read(block.data(), kBlockBytes);
        if (cbRead == 0) {
            file.StartDataRead();
            cbRead = file.Read(block.data(), kBlockBytes);
        }
        benchmark::DoNotOptimize(block.data());
        nBytes += cbRead;
    }
    state.SetBytesProcessed(nBytes);
    state.counters["realtime"] = benchmark::Counter(
        static_cast<double>(nBytes) / (kRate * kFrameBytes), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(ReadBlocks)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
