// The history of one signal for an FIR filter, newest sample first. Holds L taps plus three spare
// floats after the last tap, so a four-wide read that starts in one of the last three taps reads
// the wrapped-around values contiguously once FillSpare has copied them there.
#pragma once

class CDelayLine {
public:
    // Number of spare slots after the last tap: one four-wide group minus one.
    static constexpr int kSpare = 3;

    CDelayLine() = default;
    CDelayLine(const CDelayLine&) = delete;
    CDelayLine& operator=(const CDelayLine&) = delete;
    ~CDelayLine();

    // Holds n zeroed taps (plus the spare) and rewinds.
    void Resize(int n);
    // Restarts the write position at the last slot; the history stays.
    void Rewind() { m_pfCursor = m_pfLast = m_pfData + m_nLength - 1; }

    // Stores x at the cursor and moves the cursor one slot towards the start, wrapping to the last.
    void Push(float x) {
        *m_pfCursor = x;
        m_pfCursor = m_pfCursor == m_pfData ? m_pfLast : m_pfCursor - 1;
    }
    // Where a newest-first walk starts: the slot after the cursor, wrapping to the start.
    float* Newest() const { return m_pfCursor == m_pfLast ? m_pfData : m_pfCursor + 1; }
    // The tap after p in a newest-first walk.
    const float* Next(const float* p) const { return p == m_pfLast ? m_pfData : p + 1; }
    // Where the four-wide group after the one at p starts, in a newest-first walk that reads
    // wrapped groups through the spare slots.
    const float* NextGroup(const float* p) const {
        p += 4;
        return p > m_pfLast ? p - m_nLength : p;
    }
    // Copies the first three taps after the last one, for a four-wide walk.
    void FillSpare() {
        for (int i = 0; i < kSpare; ++i) {
            m_pfLast[1 + i] = m_pfData[i];
        }
    }

    int m_nLength = 0;
    float* m_pfData = nullptr;
    float* m_pfCursor = nullptr;
    float* m_pfLast = nullptr;
};
