// Runs the nkfilter program of this build, as a user would, and collects its exit status and what
// it printed. Its standard output and error go to files of a folder of their own, so the folder a
// test hands to nkfilter holds only what nkfilter itself leaves there.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/CTempFolder.h"

extern char** environ;

struct NkFilterResult {
    // The exit status, or 128 + the signal that ended it.
    int nStatus;
    std::string sOut;
    std::string sErr;
};

inline std::string ReadFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline NkFilterResult RunNkFilter(const std::vector<std::string>& args) {
    const CTempFolder streams;
    const std::string sOutPath = streams.Path() + "/stdout";
    const std::string sErrPath = streams.Path() + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, sOutPath.c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, sErrPath.c_str(), O_WRONLY | O_CREAT, 0600);
    std::vector<std::string> argStrings{NKFILTER_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int nSpawned = posix_spawn(&pid, NKFILTER_PATH, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nSpawned != 0) {
        throw std::runtime_error(std::string("cannot start ") + NKFILTER_PATH);
    }
    int nWait = 0;
    while (waitpid(pid, &nWait, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the nkfilter process");
        }
    }
    const int nStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : 128 + WTERMSIG(nWait);
    return {nStatus, ReadFile(sOutPath), ReadFile(sErrPath)};
}
