// Points SDL's audio at its disk driver for one test: what is played goes to a file in the
// test's temporary folder, what is recorded comes from another, and the device's pace is set by
// a delay per device buffer (small: faster than real time; large: a device that is still busy).
// The environment is put back when the object goes. Construct it before any device opens.
#pragma once

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/CTempFolder.h"

class CDiskAudio {
public:
    explicit CDiskAudio(unsigned int nDelayMilliseconds = 1)
        : m_sOutput(m_folder.Path() + "/played.raw"), m_sInput(m_folder.Path() + "/recorded.raw") {
        Set("SDL_AUDIODRIVER", "disk");
        Set("SDL_DISKAUDIOFILE", m_sOutput);
        Set("SDL_DISKAUDIOFILEIN", m_sInput);
        Set("SDL_DISKAUDIODELAY", std::to_string(nDelayMilliseconds));
        m_folder.Write("recorded.raw", "");
    }
    CDiskAudio(const CDiskAudio&) = delete;
    CDiskAudio& operator=(const CDiskAudio&) = delete;
    ~CDiskAudio() {
        for (const char* pszName : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN",
                                    "SDL_DISKAUDIODELAY"}) {
            unsetenv(pszName);
        }
    }

    // Everything the output devices have played so far.
    std::string Played() const {
        std::ifstream file(m_sOutput, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // What was played from the first sound on: a device plays silence while it waits for its
    // first buffer.
    std::string PlayedSound(char cSilence = '\0') const {
        const std::string sPlayed = Played();
        const std::string::size_type nStart = sPlayed.find_first_not_of(cSilence);
        return nStart == std::string::npos ? std::string() : sPlayed.substr(nStart);
    }
    // What the input devices will record, from their start; silence after its end.
    void SetRecording(const std::string& sBytes) const { m_folder.Write("recorded.raw", sBytes); }
    const CTempFolder& Folder() const { return m_folder; }

private:
    static void Set(const char* pszName, const std::string& sValue) {
        setenv(pszName, sValue.c_str(), 1);
    }

    CTempFolder m_folder;
    std::string m_sOutput;
    std::string m_sInput;
};
