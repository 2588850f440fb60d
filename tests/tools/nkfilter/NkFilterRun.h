// Runs the nkfilter program of this build, as a user would, and collects its exit status and what
// it printed. Its standard output and error go to files of a folder of their own, so the folder a
// test hands to nkfilter holds only what nkfilter itself leaves there.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The unprivileged account, whose access the file permissions really limit.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs nkfilter with the given arguments. With bUnprivileged, a test running as root runs it as
// nobody, so that permissions stop it as they stop a user (root reads and writes regardless).
inline NkFilterResult RunNkFilter(const std::vector<std::string>& args,
                                  bool bUnprivileged = false) {
    const CTempFolder streams;
    const std::string sOutPath = streams.Path() + "/stdout";
    const std::string sErrPath = streams.Path() + "/stderr";
    const int fdOut = open(sOutPath.c_str(), O_WRONLY | O_CREAT, 0600);
    const int fdErr = open(sErrPath.c_str(), O_WRONLY | O_CREAT, 0600);
    const bool bDropRoot = bUnprivileged && geteuid() == 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fdOut, 1);
    posix_spawn_file_actions_adddup2(&actions, fdErr, 2);
    std::vector<std::string> argStrings{NKFILTER_PATH};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argStrings) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    int nSpawned = 0;
    if (bDropRoot) {
        pid = fork();
        if (pid == 0) {
            if (dup2(fdOut, 1) < 0 || dup2(fdErr, 2) < 0 || setgroups(0, nullptr) != 0 ||
                setgid(kNoGroup) != 0 || setuid(kNobody) != 0) {
                _exit(127);
            }
            execve(NKFILTER_PATH, argv.data(), environ);
            _exit(127);
        }
        nSpawned = pid < 0 ? errno : 0;
    } else {
        nSpawned = posix_spawn(&pid, NKFILTER_PATH, &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fdOut);
    close(fdErr);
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
