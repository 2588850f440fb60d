// nkspeexpeer: runs a mono 16-bit recording through SpeexDSP's noise suppressor (the peer of the
// Hushline noise reducer) in 10 ms frames and writes the result, with the processor time that the
// suppressor took.
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/CWaveFile.h"
#include "tools/common/CWaveWriter.h"
#include "tools/quality/CSpeexDenoiser.h"

namespace {

// 1 is for a file or processing failure and 2 for wrong arguments, matching the help text.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "usage: nkspeexpeer IN.wav OUT.wav\n";
constexpr const char* kHelp =
    "\n"
    "Runs IN.wav, mono 16-bit PCM at 4000 to 48000 Hz, through SpeexDSP's preprocessor with\n"
    "noise suppression on (gain control, voice detection and dereverberation off), frame by frame\n"
    "in 10 ms frames, and writes OUT.wav, mono 16-bit PCM of IN's length and rate; a last, "
    "partial\n"
    "frame is padded with zeros and only its own samples are kept. Prints one line on standard\n"
    "output:\n"
    "  frames F frame_samples N cpu_seconds S\n"
    "where S is the processor time spent in speex_preprocess_run alone.\n"
    "OUT is written to a temporary file beside it and renamed into place when complete.\n"
    "Exit status: 0 done, 1 failure, 2 wrong arguments.\n";

int Failure(const std::string& sWhy) {
    std::fprintf(stderr, "nkspeexpeer: %s\n", sWhy.c_str());
    return kExitFailure;
}

// Processor time of the whole process in seconds. Differences taken around one call measure that
// call's processor time, not the time on the clock.
double ProcessSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (sArg == "-h" || sArg == "--help") {
            std::printf("%s%s", kUsage, kHelp);
            return 0;
        }
        // Any argument that starts with "-" and is longer than one character is refused; "-" alone
        // is taken as a file name.
        if (sArg.size() > 1 && sArg[0] == '-') {
            std::fprintf(stderr, "nkspeexpeer: unknown option %s\n%s", sArg.c_str(), kUsage);
            return kExitUsage;
        }
        files.push_back(sArg);
    }
    // The first name is the input and the second is the output.
    if (files.size() != 2) {
        std::fprintf(stderr, "nkspeexpeer: give the input and the output file\n%s", kUsage);
        return kExitUsage;
    }

    CWaveFile in;
    if (!in.Open(files[0].c_str())) {
        return Failure(files[0] + " cannot be opened as a RIFF WAVE file (error " +
                       std::to_string(in.GetLastResult()) + ")");
    }
    const CWaveFormat& format = *in.GetFormat();
    if (format.GetFormatTag() != CWaveFormat::kFormatPcm || format.GetChannels() != 1 ||
        format.GetBitsPerSample() != 16) {
        return Failure(files[0] + " is not mono 16-bit PCM");
    }
    const int nRate = static_cast<int>(format.GetSamplesPerSec());
    CSpeexDenoiser denoiser;
    // Fails for rates outside 4000 to 48000 Hz, or when SpeexDSP gives no state.
    if (!denoiser.Init(nRate)) {
        return Failure(files[0] + ": SpeexDSP takes no rate of " + std::to_string(nRate) + " Hz");
    }

    CWaveWriter out;
    std::string sError;
    // The output has the input's rate and one channel.
    if (!out.Create(files[1], nRate, 1, &sError)) {
        return Failure(sError);
    }
    const size_t nFrame = static_cast<size_t>(denoiser.FrameSamples());
    std::vector<int16_t> frame(nFrame);
    // Bytes asked of the reader per frame: 160 samples at 16000 Hz make 320 bytes.
    const unsigned int cbFrame = static_cast<unsigned int>(nFrame * sizeof(int16_t));
    double dCpu = 0.0;
    long nFrames = 0;
    for (;;) {
        // Zeroing first pads a short last read. If 100 of 160 samples arrive, the last 60 stay
        // zero while the frame is denoised.
        std::fill(frame.begin(), frame.end(), 0);
        const unsigned int cbRead = in.Read(frame.data(), cbFrame);
        // A read of zero ends the loop both at the end of the data and on a read error; the check
        // after the loop tells the two apart.
        if (cbRead == 0) {
            break;
        }
        // Only the call into the denoiser is timed, so reading and writing stay out of
        // cpu_seconds.
        const double dStart = ProcessSeconds();
        denoiser.Process(frame.data());
        dCpu += ProcessSeconds() - dStart;
        ++nFrames;
        // Writes cbRead / 2 samples, so a padded last frame keeps only its own samples and the
        // output matches the input's length.
        if (!out.Write(frame.data(), cbRead / sizeof(int16_t), &sError)) {
            return Failure(sError);
        }
    }
    // Reached after the loop ends on a zero read; a result other than success here means the data
    // could not be read through.
    if (in.GetLastResult() != MMSYSERR_NOERROR) {
        return Failure(files[0] + " is cut off or damaged: its data cannot be read");
    }
    if (!out.Commit(&sError)) {
        return Failure(sError);
    }
    // One line with the frames processed, the samples per frame and the summed processor time.
    std::printf("frames %ld frame_samples %zu cpu_seconds %.6f\n", nFrames, nFrame, dCpu);
    return 0;
}
