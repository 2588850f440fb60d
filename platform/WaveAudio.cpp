/*
 * Forwards the wave audio calls to output and input device objects whose pointers serve as the
 * handles. Opening and closing share two templates: open allocates a device, lets it open itself
 * and hands it out only on success; close deletes a device only once its own close succeeds. Every
 * other call rejects a null handle and passes its arguments straight to the device.
 */
#include "platform/WaveAudio.h"

#include <new>

#include "platform/CWaveInDevice.h"
#include "platform/CWaveOutDevice.h"

namespace {

// The handle is cleared before anything can fail, so the caller sees null after every failure
// except a null handle pointer.
template <class TDevice>
MMRESULT OpenDevice(TDevice** ppDevice, bool bCapture, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, DWORD fdwOpen) {
    if (ppDevice == nullptr) {
        return MMSYSERR_INVALPARAM;
    }
    *ppDevice = nullptr;
    TDevice* pDevice = new (std::nothrow) TDevice;
    if (pDevice == nullptr) {
        return MMSYSERR_NOMEM;
    }
    const MMRESULT nResult = pDevice->Open(bCapture, uDeviceID, pwfx, dwCallback, fdwOpen);
    // A device that failed to open is deleted here, so the caller never receives a half-opened
    // handle.
    if (nResult != MMSYSERR_NOERROR) {
        delete pDevice;
        return nResult;
    }
    *ppDevice = pDevice;
    return MMSYSERR_NOERROR;
}

template <class TDevice>
MMRESULT CloseDevice(TDevice* pDevice) {
    if (pDevice == nullptr) {
        return MMSYSERR_INVALHANDLE;
    }
    const MMRESULT nResult = pDevice->Close();
    // On failure, such as buffers still queued, the device stays alive and the handle remains
    // valid for another try.
    if (nResult == MMSYSERR_NOERROR) {
        delete pDevice;
    }
    return nResult;
}

}  // namespace

// The instance value is accepted but not passed on.
MMRESULT waveOutOpen(HWAVEOUT* phwo, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                     std::uintptr_t dwCallback, std::uintptr_t, DWORD fdwOpen) {
    return OpenDevice(phwo, false, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return hwo == nullptr ? MMSYSERR_INVALHANDLE : hwo->Prepare(pwh, cbwh);
}

MMRESULT waveOutWrite(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return hwo == nullptr ? MMSYSERR_INVALHANDLE : hwo->Write(pwh, cbwh);
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT hwo, WAVEHDR* pwh, UINT cbwh) {
    return hwo == nullptr ? MMSYSERR_INVALHANDLE : hwo->Unprepare(pwh, cbwh);
}

MMRESULT waveOutReset(HWAVEOUT hwo) {
    return hwo == nullptr ? MMSYSERR_INVALHANDLE : hwo->Reset();
}

MMRESULT waveOutClose(HWAVEOUT hwo) {
    return CloseDevice(hwo);
}

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx,
                    std::uintptr_t dwCallback, std::uintptr_t, DWORD fdwOpen) {
    return OpenDevice(phwi, true, uDeviceID, pwfx, dwCallback, fdwOpen);
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Prepare(pwh, cbwh);
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Queue(pwh, cbwh);
}

MMRESULT waveInStart(HWAVEIN hwi) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Start();
}

MMRESULT waveInStop(HWAVEIN hwi) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Stop();
}

MMRESULT waveInReset(HWAVEIN hwi) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Reset();
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return hwi == nullptr ? MMSYSERR_INVALHANDLE : hwi->Unprepare(pwh, cbwh);
}

MMRESULT waveInClose(HWAVEIN hwi) {
    return CloseDevice(hwi);
}
