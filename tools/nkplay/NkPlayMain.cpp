// nkplay: plays a recording on the preferred playback device exactly as the demonstration
// program plays its recording, so that a user can check the sound set-up.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/CWaveFile.h"
#include "tools/common/CProgressBar.h"
#include "tools/nkplay/CFilePlayer.h"

namespace {

// The range of rates the wave output device takes.
constexpr std::uint32_t kMinRate = 4000;
constexpr std::uint32_t kMaxRate = 192000;
// Status 1 is for a file that cannot be used or a device that cannot be opened, and 2 is for wrong
// arguments, as the help text lists them.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A run ended by a signal ends with 128 + its number, as the shell reports it.
constexpr int kExitSignalBase = 128;

constexpr const char* kUsage = "usage: nkplay FILE.wav\n";

constexpr const char* kHelp =
    "\n"
    "Plays FILE.wav, a 16-bit PCM recording, once on the preferred playback device exactly as\n"
    "the demonstration program plays its recording: mono at the file's own rate, in blocks of\n"
    "1024 frames through three 4096-byte buffers. Of a stereo file the second channel is played\n"
    "(the second microphone, which the program plays when both functions are off); a mono file\n"
    "is played as it is. nkplay ends once the last block has been heard.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --           the argument after it is the file name, even if it begins with -\n"
    "\n"
    "The sound goes where SDL sends it: PipeWire, PulseAudio or ALSA as the desktop has them\n"
    "(SDL_AUDIODRIVER chooses another). A progress bar is shown when standard error is a\n"
    "terminal; Ctrl-C stops the sound at once. Exit status: 0 played, 1 failure (the file cannot\n"
    "be read or has another format, or no sound device could be opened), 2 wrong arguments,\n"
    "130 stopped by Ctrl-C.\n";

// Zero while running, and otherwise the number of the last stop signal caught. Play polls it
// through a pointer, and main ends with 128 plus it.
volatile std::sig_atomic_t g_nStopSignal = 0;

// The handler only stores the number; the player looks at the flag between blocks and while
// waiting for a buffer.
void RequestStop(int nSignal) {
    g_nStopSignal = nSignal;
}

// Prints the reason, the usage line and a pointer to the help text, and returns 2.
int Usage(const std::string& sWhy) {
    std::fprintf(stderr, "nkplay: %s\n%s(nkplay --help explains)\n", sWhy.c_str(), kUsage);
    return kExitUsage;
}

int Failure(const std::string& sWhy) {
    std::fprintf(stderr, "nkplay: %s\n", sWhy.c_str());
    return kExitFailure;
}

// Returns -1 when the arguments name one file (in *psPath), else the exit status to end with.
int ParseArguments(int argc, char** argv, std::string* psPath) {
    // Counts every argument taken as a file name, so no name and two names both end in a usage
    // error.
    int nFiles = 0;
    bool bOptionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string sArg = argv[i];
        // After "--" every argument, even "-h", is a file name.
        if (!bOptionsEnded && sArg == "--") {
            bOptionsEnded = true;
        } else if (!bOptionsEnded && (sArg == "-h" || sArg == "--help")) {
            std::fputs(kUsage, stdout);
            std::fputs(kHelp, stdout);
            return 0;
        } else if (!bOptionsEnded && sArg.size() > 1 && sArg[0] == '-') {
            return Usage("unknown option " + sArg);
        } else {
            *psPath = sArg;
            ++nFiles;
        }
    }
    if (nFiles != 1) {
        return Usage("give one recording to play");
    }
    // -1 cannot clash with the statuses 0 and 2 returned above.
    return -1;
}

// Says what is wrong with the file before the reader tries it, with the system's reason.
bool CheckInput(const std::string& sPath, std::string* psError) {
    struct stat info;
    // stat fails on a missing path and access on one the user cannot read. errno from whichever
    // call failed gives the system's reason, such as "No such file or directory".
    if (stat(sPath.c_str(), &info) != 0 || access(sPath.c_str(), R_OK) != 0) {
        *psError = sPath + ": " + std::strerror(errno);
        return false;
    }
    // A folder passes both checks above, so it is caught here.
    if (S_ISDIR(info.st_mode)) {
        *psError = sPath + " is a folder, not a recording";
        return false;
    }
    return true;
}

std::string OpenFailure(const std::string& sPath, MMRESULT nResult) {
    // Maps the reader's result codes to messages; any other code is shown as a number.
    switch (nResult) {
        case MMIOERR_INVALIDFILE:
            return sPath + " is not a RIFF WAVE file";
        case MMIOERR_CHUNKNOTFOUND:
            return sPath + " is not a RIFF WAVE file: it has no complete RIFF or format chunk";
        case MMIOERR_CANNOTREAD:
            return sPath + " is cut off or damaged: its format cannot be read";
        case MMIOERR_OUTOFMEMORY:
            return "out of memory reading the format of " + sPath;
        default:
            return sPath + " cannot be opened (error " + std::to_string(nResult) + ")";
    }
}

// Checks the tag, channels, bits and rate in that order and reports the first that fails. The rate
// bounds are inclusive, so 8000 Hz passes and 200000 Hz fails.
bool CheckFormat(const std::string& sPath, const CWaveFormat& format, std::string* psError) {
    if (format.GetFormatTag() != CWaveFormat::kFormatPcm) {
        *psError = sPath + " is not PCM (format tag " + std::to_string(format.GetFormatTag()) +
                   "); nkplay plays 16-bit PCM";
        return false;
    }
    if (format.GetChannels() != 1 && format.GetChannels() != 2) {
        *psError = sPath + " has " + std::to_string(format.GetChannels()) +
                   " channels; nkplay plays mono and stereo recordings";
        return false;
    }
    if (format.GetBitsPerSample() != 16) {
        *psError = sPath + " has " + std::to_string(format.GetBitsPerSample()) +
                   " bits per sample; nkplay plays 16";
        return false;
    }
    const std::uint32_t nRate = format.GetSamplesPerSec();
    if (nRate < kMinRate || nRate > kMaxRate) {
        *psError = sPath + " is sampled at " + std::to_string(nRate) + " Hz; the device takes " +
                   std::to_string(kMinRate) + " to " + std::to_string(kMaxRate) + " Hz";
        return false;
    }
    return true;
}

void CatchStopSignals() {
    // The zeroed action has no flags and an empty mask. One handler serves interrupt, termination
    // and hang-up, so each of them ends playback through the flag instead of by the default
    // termination.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigemptyset(&action.sa_mask);
    for (const int nSignal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(nSignal, &action, nullptr);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string sPath;
    const int nStatus = ParseArguments(argc, argv, &sPath);
    // A status of 0 means the help text was printed, and 2 means the arguments were wrong.
    if (nStatus >= 0) {
        return nStatus;
    }
    std::string sError;
    if (!CheckInput(sPath, &sError)) {
        return Failure(sError);
    }
    CWaveFile in;
    if (!in.Open(sPath.c_str())) {
        return Failure(OpenFailure(sPath, in.GetLastResult()));
    }
    // Copies the format, so the checks below work on a value of their own.
    const CWaveFormat format = *in.GetFormat();
    if (!CheckFormat(sPath, format, &sError)) {
        return Failure(sError);
    }
    // With the format accepted, a remaining error means the file gave no sample data to read.
    if (in.GetLastResult() != MMSYSERR_NOERROR) {
        return Failure(sPath + " has no sample data");
    }
    const std::uint32_t nRate = format.GetSamplesPerSec();
    // Installed only once the file has passed its checks; a signal before this ends the process in
    // the default way.
    CatchStopSignals();
    CFilePlayer player;
    if (!player.Open(nRate, &sError)) {
        return Failure(sError);
    }
    // The total is the file's data size in bytes, which Play compares with the bytes it has read,
    // counting both channels of a stereo file.
    CProgressBar progress("nkplay", in.GetDataSize());
    const CFilePlayer::Result result =
        player.Play(&in, format.GetChannels(), &g_nStopSignal, &progress);
    progress.Finish();
    // BytesPlayed counts mono 16-bit bytes, so halving gives samples and dividing by the rate
    // gives seconds. For example, 220500 bytes at 11025 Hz gives 110250 samples, which is 10.000
    // s.
    const double dSeconds = static_cast<double>(player.BytesPlayed() / 2) / nRate;
    switch (result) {
        case CFilePlayer::Result::kStopped:
            std::fprintf(stderr, "nkplay: stopped after %.3f s queued\n", dSeconds);
            // Ctrl-C (SIGINT, 2) gives 130, as the help text says, and SIGTERM (15) gives 143.
            return kExitSignalBase + g_nStopSignal;
        case CFilePlayer::Result::kReadFailed:
            // The samples counted are those already queued on the device before the data ran out.
            return Failure(sPath + " is cut off: its data ended after " +
                           std::to_string(player.BytesPlayed() / 2) + " samples were played");
        case CFilePlayer::Result::kPlayed:
            break;
    }
    // The note marks a stereo file, of which only the second channel was played.
    std::printf("%s: %.3f s played, mono 16-bit at %u Hz%s\n", sPath.c_str(), dSeconds, nRate,
                format.GetChannels() == 2 ? " (the second channel)" : "");
    return 0;
}
