// Time per transform of our FFT and of FFTW's single-precision plan of the same size, at the
// filter banks' orders 4 and 5 and at order 10: forward in place (the analysis bank's call) and
// inverse from one buffer into another (the synthesis bank's call, which also scales by 1/N;
// FFTW does not scale). Ratio = ours / FFTW per pair of rows with the same order.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <random>

#include "filterbank/fft/NspFft.h"

namespace {

// A forward transform multiplies the largest magnitude by at most N, so a buffer that starts
// at magnitude 1 is restored from its copy before N^k could pass the float range (2^127):
// every floor(kGrowthBits / order) transforms. The same schedule runs for both libraries.
constexpr int kGrowthBits = 120;

// FFTW-aligned complex buffers (32 bytes or more), filled with random values in [-1, 1].
class CBenchBuffer {
public:
    explicit CBenchBuffer(size_t nCount)
        : m_nCount(nCount),
          m_pData(fftwf_alloc_complex(nCount)),
          m_pSaved(fftwf_alloc_complex(nCount)) {
        std::mt19937 engine(7);
        std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
        for (size_t i = 0; i < nCount; ++i) {
            m_pSaved[i][0] = dist(engine);
            m_pSaved[i][1] = dist(engine);
        }
        Restore();
    }
    ~CBenchBuffer() {
        fftwf_free(m_pData);
        fftwf_free(m_pSaved);
    }
    CBenchBuffer(const CBenchBuffer&) = delete;
    CBenchBuffer& operator=(const CBenchBuffer&) = delete;

    void Restore() { std::memcpy(m_pData, m_pSaved, m_nCount * sizeof(fftwf_complex)); }
    fftwf_complex* Fftw() { return m_pData; }
    FloatComplex* Ours() { return reinterpret_cast<FloatComplex*>(m_pData); }

private:
    size_t m_nCount;
    fftwf_complex* m_pData;
    fftwf_complex* m_pSaved;
};

template <typename Transform>
void RunForwardInPlace(benchmark::State& state, CBenchBuffer& buffer, Transform transform) {
    const int nOrder = static_cast<int>(state.range(0));
    const int nRestoreEvery = kGrowthBits / nOrder;
    int nSinceRestore = 0;
    for (auto _ : state) {
        transform();
        benchmark::ClobberMemory();
        if (++nSinceRestore == nRestoreEvery) {
            buffer.Restore();
            nSinceRestore = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_nspcFft_ForwardInPlace(benchmark::State& state) {
    const int nOrder = static_cast<int>(state.range(0));
    CBenchBuffer buffer(size_t{1} << nOrder);
    nspcFft(nullptr, nOrder, FFT_INIT);
    RunForwardInPlace(state, buffer, [&] { nspcFft(buffer.Ours(), nOrder, FFT_FORWARD); });
    nspcFft(nullptr, nOrder, FFT_FREE);
}

void BM_fftwf_ForwardInPlace(benchmark::State& state) {
    const int nOrder = static_cast<int>(state.range(0));
    const int nCount = 1 << nOrder;
    CBenchBuffer buffer(static_cast<size_t>(nCount));
    fftwf_plan plan =
        fftwf_plan_dft_1d(nCount, buffer.Fftw(), buffer.Fftw(), FFTW_FORWARD, FFTW_MEASURE);
    buffer.Restore();  // planning with FFTW_MEASURE overwrites the array
    RunForwardInPlace(state, buffer, [&] { fftwf_execute(plan); });
    fftwf_destroy_plan(plan);
}

void BM_nspcFftNip_Inverse(benchmark::State& state) {
    const int nOrder = static_cast<int>(state.range(0));
    const size_t nCount = size_t{1} << nOrder;
    CBenchBuffer input(nCount);
    CBenchBuffer output(nCount);
    nspcFft(nullptr, nOrder, FFT_INIT);
    for (auto _ : state) {
        nspcFftNip(input.Ours(), output.Ours(), nOrder, FFT_INVERSE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    nspcFft(nullptr, nOrder, FFT_FREE);
}

void BM_fftwf_InverseOutOfPlace(benchmark::State& state) {
    const int nOrder = static_cast<int>(state.range(0));
    const int nCount = 1 << nOrder;
    CBenchBuffer input(static_cast<size_t>(nCount));
    CBenchBuffer output(static_cast<size_t>(nCount));
    // Ours leaves its input unchanged; ask the same of FFTW.
    fftwf_plan plan = fftwf_plan_dft_1d(nCount, input.Fftw(), output.Fftw(), FFTW_BACKWARD,
                                        FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    input.Restore();
    for (auto _ : state) {
        fftwf_execute(plan);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    fftwf_destroy_plan(plan);
}

void Orders(benchmark::internal::Benchmark* pBenchmark) {
    pBenchmark->Arg(4)->Arg(5)->Arg(10);
}

BENCHMARK(BM_nspcFft_ForwardInPlace)->Apply(Orders);
BENCHMARK(BM_fftwf_ForwardInPlace)->Apply(Orders);
BENCHMARK(BM_nspcFftNip_Inverse)->Apply(Orders);
BENCHMARK(BM_fftwf_InverseOutOfPlace)->Apply(Orders);

}  // namespace

BENCHMARK_MAIN();
