// nkfilter: runs a stereo 16-bit recording of the two microphones through the filter chain as
// the demonstration program's file worker does, and writes what the listener would hear as a mono
// 16-bit WAV file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CWaveFile.h"
#include "filters/FilterSetting.h"
#include "tools/common/CProgressBar.h"
#include "tools/common/CWaveWriter.h"
#include "tools/nkfilter/CFileFilter.h"
#include "tools/nkfilter/CSwitchSchedule.h"

namespace {

// CheckFormat refuses any input rate outside this range.
constexpr int kMinRate = 4000;
constexpr int kMaxRate = 48000;
// Exit statuses: 1 for a failure with good arguments, 2 for wrong arguments, 0 for success or
// help.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: nkfilter IN.wav OUT.wav [--zoomcone] [--hushline] [--switch TIME:FUNCTION=on|off "
    "...]\n";

constexpr const char* kHelp =
    "\n"
    "Runs IN.wav, a stereo 16-bit PCM recording of the array's two microphones (first channel the\n"
    "first microphone), through the noise-cancellation chain exactly as the demonstration program\n"
    "plays it, and writes what the listener would hear to OUT.wav: mono 16-bit PCM at IN's rate.\n"
    "\n"
    "  --zoomcone        the beam-former on from the start\n"
    "  --hushline        the noise reducer on from the start\n"
    "  --switch TIME:FUNCTION=on|off\n"
    "                    switch zoomcone or hushline at TIME seconds; it takes effect on the\n"
    "                    4096-byte block (1024 frames) that contains that time, as a click in the\n"
    "                    program would. May be given many times.\n"
    "  -h, --help        this text\n"
    "  --                the arguments after it are file names, even if they begin with -\n"
    "\n"
    "The recording is read once in 4096-byte blocks. With both functions off a block is played as\n"
    "it is: OUT is IN's second channel, bit for bit. With a function on, a block is played as the\n"
    "filter chain gives it back, the second sample of every frame; the output then lags by the\n"
    "filter banks' delay and can end short of the input by the partial hop the banks still hold\n"
    "(and, at 32000 Hz and above, by the decimators' start-up). Switching a function restarts\n"
    "the chain at that block, as in the program.\n"
    "\n"
    "IN must be sampled at 4000 to 48000 Hz, the range the filters support. OUT is written to a\n"
    "temporary file beside it and renamed into place only when complete, so a failure never "
    "leaves\n"
    "a half-written OUT; IN is never modified. A progress bar is shown when standard error is a\n"
    "terminal. Exit status: 0 done, 1 failure, 2 wrong arguments.\n";

// Holds what the command line asks for; each switch stays 0 (off) unless its flag sets it.
struct Options {
    std::string sIn;
    std::string sOut;
    int nZoomcone = 0;
    int nHushline = 0;
    CSwitchSchedule schedule;
};

// The temporary output file, for the signal handler: a stopped run leaves nothing behind.
const char* g_pszTempPath = nullptr;

// Removes the temporary file, then restores the default action and raises the signal again. The
// process thus ends with that signal's own status, which a shell shows as 130 for SIGINT.
void RemoveTempAndStop(int nSignal) {
    if (g_pszTempPath != nullptr) {
        unlink(g_pszTempPath);
    }
    signal(nSignal, SIG_DFL);
    raise(nSignal);
}

// Prints the reason and the short usage on standard error, and yields status 2.
int Usage(const std::string& sWhy) {
    std::fprintf(stderr, "nkfilter: %s\n%s(nkfilter --help explains)\n", sWhy.c_str(), kUsage);
    return kExitUsage;
}

int Failure(const std::string& sWhy) {
    std::fprintf(stderr, "nkfilter: %s\n", sWhy.c_str());
    return kExitFailure;
}

// Returns -1 when the arguments are good, else the exit status to end with.
int ParseArguments(int argc, char** argv, Options* pOptions) {
    std::vector<std::string> positional;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        if (bOptionsEnded) {
            positional.push_back(sArg);
        } else if (sArg == "--") {
            bOptionsEnded = true;
        } else if (sArg == "-h" || sArg == "--help") {
            // Help goes to standard output with status 0 at once, and later arguments are not
            // looked at.
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (sArg == "--zoomcone") {
            pOptions->nZoomcone = 1;
        } else if (sArg == "--hushline") {
            pOptions->nHushline = 1;
        } else if (sArg == "--switch" || sArg.rfind("--switch=", 0) == 0) {
            std::string sValue;
            if (sArg == "--switch") {
                if (i + 1 == argc) {
                    return Usage("--switch needs TIME:FUNCTION=on|off");
                }
                // The value is consumed here, so the loop does not see it as an argument of its
                // own.
                sValue = argv[++i];
            } else {
                sValue = sArg.substr(std::strlen("--switch="));
            }
            std::string sError;
            if (!pOptions->schedule.Add(sValue, &sError)) {
                // A malformed change is a usage error and carries Add's reason.
                return Usage(sError);
            }
        } else if (sArg.size() > 1 && sArg[0] == '-') {
            return Usage("unknown option " + sArg);
        } else {
            positional.push_back(sArg);
        }
    }
    // Exactly two names are needed; an empty command line or a third name gives status 2.
    if (positional.size() != 2) {
        return Usage("give the input and the output file");
    }
    pOptions->sIn = positional[0];
    pOptions->sOut = positional[1];
    return -1;
}

// Says what is wrong with the input before the reader tries it, with the system's reason.
bool CheckInput(const std::string& sIn, std::string* psError) {
    struct stat info;
    // A missing file or an unreadable folder on the path is reported with the system's own reason.
    if (stat(sIn.c_str(), &info) != 0) {
        *psError = sIn + ": " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        *psError = sIn + " is a folder, not a recording";
        return false;
    }
    // access checks read permission with the real user's rights.
    if (access(sIn.c_str(), R_OK) != 0) {
        *psError = sIn + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool CheckOutput(const std::string& sIn, const std::string& sOut, std::string* psError) {
    struct stat out;
    // When stat fails, for example because the output does not exist yet, nothing is checked here
    // and Create reports any real problem.
    if (stat(sOut.c_str(), &out) != 0) {
        return true;
    }
    struct stat in;
    if (S_ISDIR(out.st_mode)) {
        *psError = sOut + " is a folder; give a file name for the output";
        return false;
    }
    // The same device and inode mean the same file, even under another name or through a hard
    // link.
    if (stat(sIn.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
        *psError = sOut + " is the input itself; nkfilter never replaces its input";
        return false;
    }
    return true;
}

// Turns the reader's open result into a sentence; codes not listed here show their number.
std::string OpenFailure(const std::string& sIn, MMRESULT nResult) {
    switch (nResult) {
        case MMIOERR_INVALIDFILE:
            return sIn + " is not a RIFF WAVE file";
        case MMIOERR_CANNOTREAD:
            return sIn + " is cut off or damaged: its format cannot be read";
        case MMIOERR_OUTOFMEMORY:
            return "out of memory reading the format of " + sIn;
        default:
            return sIn + " cannot be opened (error " + std::to_string(nResult) + ")";
    }
}

// The checks run in this order, so the first mismatch found is the one reported.
bool CheckFormat(const std::string& sIn, const CWaveFormat& format, std::string* psError) {
    if (format.GetFormatTag() != CWaveFormat::kFormatPcm) {
        *psError = sIn + " is not PCM (format tag " + std::to_string(format.GetFormatTag()) +
                   "); nkfilter reads 16-bit PCM";
        return false;
    }
    if (format.GetChannels() != 2) {
        *psError = sIn + " has " + std::to_string(format.GetChannels()) +
                   " channel(s); nkfilter needs the stereo recording of the two microphones";
        return false;
    }
    if (format.GetBitsPerSample() != 16) {
        *psError = sIn + " has " + std::to_string(format.GetBitsPerSample()) +
                   " bits per sample; nkfilter needs 16";
        return false;
    }
    const uint32_t nRate = format.GetSamplesPerSec();
    // For example, 8000 Hz passes and 96000 Hz is refused.
    if (nRate < kMinRate || nRate > kMaxRate) {
        *psError = sIn + " is sampled at " + std::to_string(nRate) +
                   " Hz; the filters support 4000 to 48000 Hz";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const int nStatus = ParseArguments(argc, argv, &options);
    // A status of 0 for help or 2 for a usage error ends the run; -1 goes on.
    if (nStatus >= 0) {
        return nStatus;
    }
    std::string sError;
    // CheckOutput runs only once the input has passed its checks.
    if (!CheckInput(options.sIn, &sError) || !CheckOutput(options.sIn, options.sOut, &sError)) {
        return Failure(sError);
    }
    CWaveFile in;
    if (!in.Open(options.sIn.c_str())) {
        return Failure(OpenFailure(options.sIn, in.GetLastResult()));
    }
    if (!CheckFormat(options.sIn, *in.GetFormat(), &sError)) {
        return Failure(sError);
    }
    // Open succeeded but left a non-zero result, and this is reported as missing sample data.
    if (in.GetLastResult() != MMSYSERR_NOERROR) {
        return Failure(options.sIn + " has no sample data");
    }
    const int nRate = static_cast<int>(in.GetFormat()->GetSamplesPerSec());
    CWaveWriter writer;
    // The output is mono at the input's rate. It is created only after every check passes, so a
    // refused run never makes a temporary file.
    if (!writer.Create(options.sOut, nRate, 1, &sError)) {
        return Failure(sError);
    }
    // The path is set before the handlers are installed, so a signal arriving at any point after
    // finds it.
    g_pszTempPath = writer.TempPath().c_str();
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        signal(nSignal, RemoveTempAndStop);
    }
    CFileFilter filter;
    // The bar's total is the data size in bytes, the unit in which Run reports progress.
    CProgressBar progress("nkfilter", in.GetDataSize());
    if (!filter.Run(&in, nRate, options.nZoomcone, options.nHushline, &options.schedule, &writer,
                    &progress, &sError)) {
        // Finish ends the bar's line first, so the error message starts on a line of its own.
        progress.Finish();
        return Failure(options.sIn + ": " + sError);
    }
    progress.Finish();
    // Past this point the temporary file is either in place or removed by the writer itself.
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        signal(nSignal, SIG_DFL);
    }
    // Cleared together with the handler reset, since from here the writer itself either renames or
    // removes the file.
    g_pszTempPath = nullptr;
    if (!writer.Commit(&sError)) {
        return Failure(sError);
    }
    // The length of input actually read, in seconds; for example, 22050 frames at 11025 Hz is
    // 2.000 s.
    const double dSeconds = static_cast<double>(filter.FramesRead()) / nRate;
    // Changes that no block reached are only reported and leave the exit status at 0.
    for (const SwitchChange& change : options.schedule.Pending()) {
        std::fprintf(stderr,
                     "nkfilter: the switch at %.3f s lies after the recording's end (%.3f s)\n",
                     change.dSeconds, dSeconds);
    }
    // The output length is the data bytes / 2 mono samples divided by the rate. With a function
    // on, it can be shorter than the input's length.
    std::printf("%s: %.3f s of mono 16-bit audio at %d Hz from %.3f s of %s\n",
                options.sOut.c_str(), static_cast<double>(writer.DataBytes() / 2) / nRate, nRate,
                dSeconds, options.sIn.c_str());
    return 0;
}
