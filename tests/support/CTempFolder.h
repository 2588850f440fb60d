// A temporary folder for one test (under $TMPDIR, else /tmp), removed with its contents when the
// object goes.
#pragma once

#include <ftw.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

class CTempFolder {
public:
    CTempFolder() {
        const char* pszTmp = std::getenv("TMPDIR");
        std::string sTemplate = std::string(pszTmp && *pszTmp ? pszTmp : "/tmp") + "/norvik-XXXXXX";
        if (!mkdtemp(sTemplate.data())) {
            throw std::runtime_error("cannot create a temporary folder from " + sTemplate);
        }
        m_sPath = sTemplate;
    }
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder() { nftw(m_sPath.c_str(), RemoveEntry, 8, FTW_DEPTH | FTW_PHYS); }

    const std::string& Path() const { return m_sPath; }

    // Writes the bytes into a file of this folder and returns its path.
    std::string Write(const std::string& sName, const std::string& sBytes) const {
        const std::string sPath = m_sPath + "/" + sName;
        std::ofstream file(sPath, std::ios::binary | std::ios::trunc);
        file << sBytes;
        if (!file.flush()) {
            throw std::runtime_error("cannot write " + sPath);
        }
        return sPath;
    }

private:
    static int RemoveEntry(const char* pszPath, const struct stat*, int, struct FTW*) {
        return std::remove(pszPath);
    }

    std::string m_sPath;
};
