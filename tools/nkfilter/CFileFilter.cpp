/*
 * Reads the recording block by block and applies the schedule's switches that fall due within each
 * block. A block goes through CNKFilters only while a function is on. The second sample of each
 * frame that comes back is written as one mono sample. m_nFramesRead counts the frames consumed,
 * and the schedule's times are measured against it.
 */
#include "tools/nkfilter/CFileFilter.h"

#include "filters/CNKFilters.h"
#include "filters/FilterSwitches.h"

namespace {

constexpr int kFrameBytes = 4;

}  // namespace

bool CFileFilter::Run(CWaveFile* pIn, int nRate, int nZoomcone, int nHushline,
                      CSwitchSchedule* pSchedule, CWaveWriter* pWriter, CProgressBar* pProgress,
                      std::string* psError) {
    CNKFilters filters;
    filters.SetMode(2);
    filters.SetFormat(nRate, 2, 16);
    // The first block always requests both switches, whatever the schedule does to them there.
    bool bFirstBlock = true;
    int nRememberedZoomcone = nZoomcone;
    int nRememberedHushline = nHushline;
    uint8_t abBlock[kBlockBytes];
    // Each block yields at most 1024 frames, and each frame gives one mono sample.
    int16_t anPlayed[kBlockBytes / kFrameBytes];
    uint64_t nBytesRead = 0;
    m_nFramesRead = 0;
    for (;;) {
        const unsigned int nRead = pIn->Read(abBlock, kBlockBytes);
        if (nRead == 0) {
            break;
        }
        nBytesRead += nRead;
        // This is the frame just past this block, with a partial last frame rounded up. For
        // example, 1024 frames read before plus 4096 bytes now gives 2048, so changes timed before
        // frame 2048 apply to this block.
        const int64_t nEndFrame = m_nFramesRead + (nRead + kFrameBytes - 1) / kFrameBytes;
        pSchedule->ApplyBefore(nEndFrame, nRate, &nZoomcone, &nHushline);
        // Switches are requested only on the first block and when a value has changed since the
        // last request.
        if (bFirstBlock || nZoomcone != nRememberedZoomcone || nHushline != nRememberedHushline) {
            bFirstBlock = false;
            nRememberedZoomcone = nZoomcone;
            nRememberedHushline = nHushline;
            RequestSwitches(filters, nZoomcone, nHushline);
        }
        int nBytes = static_cast<int>(nRead);
        // With both switches off the block is left as read, so the output is the input's second
        // channel bit for bit.
        if (nZoomcone || nHushline) {
            nBytes = filters.Process(abBlock, nBytes);
        }
        // The frame count follows what Process returned, not nRead, and only whole frames are
        // used.
        const int nFrames = nBytes / kFrameBytes;
        for (int i = 0; i < nFrames; ++i) {
            const uint8_t* pbSecond = abBlock + i * kFrameBytes + 2;
            // Bytes 2 and 3 of the frame, low byte first, are taken as the signed second sample.
            anPlayed[i] =
                static_cast<int16_t>(static_cast<uint16_t>(pbSecond[0] | pbSecond[1] << 8));
        }
        if (!pWriter->Write(anPlayed, static_cast<size_t>(nFrames), psError)) {
            return false;
        }
        m_nFramesRead = nEndFrame;
        // Progress counts bytes read, the same unit as the total the bar was given.
        pProgress->Update(nBytesRead);
    }
    // A read of zero ends the loop both at the end of the data and on an error; the reader's last
    // result tells the two apart.
    if (pIn->GetLastResult() != MMSYSERR_NOERROR) {
        *psError = "the recording ends before its sample data does (read error " +
                   std::to_string(pIn->GetLastResult()) + ")";
        return false;
    }
    return true;
}
