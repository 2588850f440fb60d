// Every entry of a folder, hidden ones too, with the bytes of each file: taken before and after a
// run, it shows what the run left behind, removed or changed there.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>

#include "tests/tools/nkfilter/NkFilterRun.h"

// Name -> bytes for files, name -> "<folder>" for folders.
inline std::map<std::string, std::string> FolderSnapshot(const std::string& sFolder) {
    std::map<std::string, std::string> entries;
    DIR* pDir = opendir(sFolder.c_str());
    if (pDir == nullptr) {
        return entries;
    }
    while (const dirent* pEntry = readdir(pDir)) {
        const std::string sName = pEntry->d_name;
        if (sName == "." || sName == "..") {
            continue;
        }
        struct stat info;
        const std::string sPath = sFolder + "/" + sName;
        if (lstat(sPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            entries[sName] = "<folder>";
        } else {
            entries[sName] = ReadFile(sPath);
        }
    }
    closedir(pDir);
    return entries;
}
