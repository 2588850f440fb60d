// The two-channel filter front end: filters blocks of interleaved 16-bit PCM in place. It
// converts the samples to floats, removes DC, routes them through the beam-former (Zoomcone) or
// the two single-channel noise reducers (Hushline), converts back with clipping and writes the
// result over the input. Switch and format changes are requests, applied at the start of the next
// Process, so they always fall between blocks. Blocks need not hold whole 4-byte groups: the
// bytes of an incomplete group wait for the next call, and output bytes that do not fit yet are
// written first on the next call.
//
// Owns the beam-former, both noise reducers and the two 4096-float work blocks. Built and run by
// one thread; takes no lock.
#pragma once

#include <cstdint>

#include "filters/CHushline.h"
#include "filters/CMultibandQMTR.h"
#include "filters/FilterSetting.h"

class CNKFilters {
public:
    // Floats converted per pass through the chain.
    static constexpr int kBlockFloats = 4096;
    // Bytes per carried group: two 16-bit samples.
    static constexpr int kGroupBytes = 4;

    CNKFilters();
    CNKFilters(const CNKFilters&) = delete;
    CNKFilters& operator=(const CNKFilters&) = delete;
    virtual ~CNKFilters();

    // Requests a switch change: selector 0 Hushline, 1 Zoomcone; others are ignored.
    void SetFilter(const FilterSetting& setting);
    // Requests a format change; values outside 4000..48000 Hz, 1..4 channels or 8..16 bits are
    // ignored. The DC blocker's coefficient follows the rate at once.
    void SetFormat(int nRate, int nChannels, int nBits);
    void SetMode(int nMode);
    // Filters nLength bytes at pbData in place; returns the number of processed bytes now at
    // the start of pbData.
    int Process(uint8_t* pbData, int nLength);

    int m_nHushline;
    int m_nHushlineRequested;
    int m_nZoomcone;
    int m_nZoomconeRequested;
    int m_nRate;
    int m_nRateRequested;
    int m_nChannels;
    int m_nChannelsRequested;
    int m_nBits;
    int m_nBitsRequested;
    int m_nMode;
    int m_bFirstConfig;
    int m_nInCarry;
    int m_nOutExtra;
    uint8_t m_bInCarry[kGroupBytes];
    uint8_t m_bOutExtra[kGroupBytes];
    float m_fDcA;
    float m_fDcB;
    float m_fDcX1[2];
    float m_fDcY1[2];
    CHushline* m_pHushlineLeft;
    CHushline* m_pHushlineRight;
    CMultibandQMTR* m_pQMTR;
    float* m_pfIn;
    float* m_pfOut;

private:
    void FirstConfiguration();
    // Reports every missing part; true when all are there.
    bool HasParts() const;
    void ApplyRequests();
    // Converts the next samples of the block into m_pfIn, completing the input carry first on
    // the first pass; returns the floats converted and advances *pnRead.
    int Convert(const uint8_t* pbData, int nMain, int* pnRead, bool bFirstPass);
    void RemoveDc(int nFloats);
    // Runs the chain over nFloats; returns the output count and where the output is.
    int Route(int nFloats, const float** ppfOut);
    // Writes pending bytes, then nCount converted samples, at *pnWritten up to nLimit; what does
    // not fit waits in m_bOutExtra.
    void Output(uint8_t* pbData, int* pnWritten, int nLimit, const float* pfOut, int nCount);
    void HoldOutputByte(uint8_t b, bool* pbOverflow);
};
