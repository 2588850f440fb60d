// wave_path_probe record SECONDS OUT.raw: records from the preferred recording device through
// CWaveIn exactly as the real-time capture worker does (twelve 480-byte buffers, mono 11025 Hz
// 16-bit, each buffer copied and given back as it completes) until SECONDS of audio have been
// copied, and writes them to OUT.raw as raw 16-bit samples. On standard output it prints
// "recording" once recording has started (what is played from then on is recorded), and at the
// end the recorded byte count of every completed buffer, on one line. Exit status: 0 recorded, 1
// the device did not open or stopped completing buffers, 2 wrong arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/CWaveFormat.h"
#include "audio/CWaveIn.h"

namespace {

constexpr int kBufferCount = 12;
constexpr int kBufferBytes = 480;
constexpr std::uint32_t kRate = 11025;
constexpr int kSampleBytes = 2;
// The worker waits for the recorder's event at most this long before it looks again.
constexpr DWORD kWaitMilliseconds = 1000;
// A device that completes nothing for this many waits has stopped; the worker would wait on,
// but a probe must end.
constexpr int kMaxIdleWaits = 5;

int Record(double dSeconds, const std::string& sOut) {
    const CWaveFormat format(1, kRate, 16);
    CWaveIn waveIn;
    waveIn.SetBufferCount(kBufferCount);
    waveIn.Configure(format, kBufferBytes);
    if (!waveIn.Open(format)) {
        std::fprintf(stderr, "wave_path_probe: the recorder did not open (%s)\n",
                     WaveAudioLastFailure());
        return 1;
    }
    waveIn.QueueAll();
    waveIn.ResetEvent();
    waveIn.StartRecording();
    std::printf("recording\n");
    std::fflush(stdout);
    const std::size_t nWanted = static_cast<std::size_t>(dSeconds * kRate) * kSampleBytes;
    std::vector<char> recorded;
    recorded.reserve(nWanted + kBufferBytes);
    std::vector<DWORD> counts;
    int nIndex = 0;
    int nStatus = 0;
    while (recorded.size() < nWanted && nStatus == 0) {
        CWaveBuffer* pBuffer = waveIn.Buffer(nIndex);
        for (int nIdle = 0; !pBuffer->IsDone(); ++nIdle) {
            if (nIdle == kMaxIdleWaits) {
                std::fprintf(stderr, "wave_path_probe: no buffer completed in %d ms\n",
                             kMaxIdleWaits * static_cast<int>(kWaitMilliseconds));
                nStatus = 1;
                break;
            }
            waveIn.Wait(kWaitMilliseconds);
        }
        if (nStatus != 0) {
            break;
        }
        waveIn.Unprepare(pBuffer);
        recorded.insert(recorded.end(), pBuffer->GetData(),
                        pBuffer->GetData() + pBuffer->GetBytesRecorded());
        counts.push_back(pBuffer->GetBytesRecorded());
        waveIn.Prepare(pBuffer);
        waveIn.AddBuffer(pBuffer);
        nIndex = (nIndex + 1) % kBufferCount;
    }
    waveIn.Reset();
    waveIn.Close();
    std::ofstream out(sOut, std::ios::binary | std::ios::trunc);
    out.write(recorded.data(), static_cast<std::streamsize>(recorded.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "wave_path_probe: cannot write %s\n", sOut.c_str());
        return 1;
    }
    for (const DWORD nCount : counts) {
        std::printf("%u ", static_cast<unsigned int>(nCount));
    }
    std::printf("\n");
    return nStatus;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::string(argv[1]) != "record") {
        std::fputs("usage: wave_path_probe record SECONDS OUT.raw\n", stderr);
        return 2;
    }
    char* pszEnd = nullptr;
    const double dSeconds = std::strtod(argv[2], &pszEnd);
    if (*pszEnd != '\0' || !(dSeconds > 0.0)) {
        std::fputs("wave_path_probe: SECONDS must be a positive number\n", stderr);
        return 2;
    }
    return Record(dSeconds, argv[3]);
}
