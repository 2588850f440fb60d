// Runs the nkplay program of this build as a user would, with its sound going where the test
// says, and collects its exit status and what it printed. A run that outlives its time limit is
// killed, so a hang fails the test instead of stopping it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/CTempFolder.h"
#include "tests/support/RunOnTerminal.h"

extern char** environ;

struct NkPlayResult {
    // The exit status, or 128 + the signal that ended it.
    int nStatus = -1;
    bool bKilled = false;
    std::chrono::milliseconds elapsed{0};
    std::string sOut;
    std::string sErr;
};

// Environment variables to set for the run; an empty value removes the variable.
using Environment = std::map<std::string, std::string>;

// Where SDL's disk driver writes what nkplay plays, and how long it takes per device buffer:
// long enough that a busy machine refills the three buffers in time, so the file holds the
// audio with no gap.
inline Environment DiskAudio(const std::string& sOutput, int nDelayMilliseconds = 20) {
    return {{"SDL_AUDIODRIVER", "disk"},
            {"SDL_DISKAUDIOFILE", sOutput},
            {"SDL_DISKAUDIODELAY", std::to_string(nDelayMilliseconds)}};
}

inline std::string ReadFile(const std::string& sPath) {
    std::ifstream file(sPath, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class CNkPlayRun {
public:
    CNkPlayRun(const std::vector<std::string>& args, const Environment& environment) {
        std::vector<std::string> names;
        for (char** ppsz = environ; *ppsz != nullptr; ++ppsz) {
            const std::string sEntry = *ppsz;
            if (environment.count(sEntry.substr(0, sEntry.find('='))) == 0) {
                m_environment.push_back(sEntry);
            }
        }
        for (const auto& [sName, sValue] : environment) {
            if (!sValue.empty()) {
                m_environment.push_back(sName + "=" + sValue);
            }
        }
        m_arguments.push_back(NKPLAY_PATH);
        m_arguments.insert(m_arguments.end(), args.begin(), args.end());
    }

    // Runs nkplay with its output and error going to files. pDuring, if given, is called once
    // the program has started, with its process id.
    NkPlayResult Run(std::chrono::milliseconds limit,
                     const std::function<void(pid_t)>& during = nullptr) {
        const CTempFolder streams;
        const std::string sOutPath = streams.Path() + "/stdout";
        const std::string sErrPath = streams.Path() + "/stderr";
        const int fdOut = open(sOutPath.c_str(), O_WRONLY | O_CREAT, 0600);
        const int fdErr = open(sErrPath.c_str(), O_WRONLY | O_CREAT, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fdOut, 1);
        posix_spawn_file_actions_adddup2(&actions, fdErr, 2);
        std::vector<char*> argv = Pointers(m_arguments);
        std::vector<char*> envp = Pointers(m_environment);
        const auto start = std::chrono::steady_clock::now();
        pid_t pid = 0;
        const int nSpawned =
            posix_spawn(&pid, NKPLAY_PATH, &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(fdOut);
        close(fdErr);
        if (nSpawned != 0) {
            throw std::runtime_error(std::string("cannot start ") + NKPLAY_PATH);
        }
        if (during) {
            during(pid);
        }
        NkPlayResult result = Wait(pid, start, limit);
        result.sOut = ReadFile(sOutPath);
        result.sErr = ReadFile(sErrPath);
        return result;
    }

    // Runs nkplay with a pseudo-terminal as its standard output and error; returns all it
    // wrote there and its exit status.
    std::string RunOnTerminal(int* pnStatus) {
        std::vector<char*> argv = Pointers(m_arguments);
        std::vector<char*> envp = Pointers(m_environment);
        return ::RunOnTerminal(NKPLAY_PATH, argv.data(), envp.data(), pnStatus);
    }

private:
    static std::vector<char*> Pointers(std::vector<std::string>& strings) {
        std::vector<char*> pointers;
        for (std::string& s : strings) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    }

    static NkPlayResult Wait(pid_t pid, std::chrono::steady_clock::time_point start,
                             std::chrono::milliseconds limit) {
        constexpr std::chrono::milliseconds kPoll{5};
        NkPlayResult result;
        int nWait = 0;
        while (waitpid(pid, &nWait, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() - start > limit) {
                kill(pid, SIGKILL);
                waitpid(pid, &nWait, 0);
                result.bKilled = true;
                break;
            }
            std::this_thread::sleep_for(kPoll);
        }
        result.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        result.nStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : 128 + WTERMSIG(nWait);
        return result;
    }

    std::vector<std::string> m_arguments;
    std::vector<std::string> m_environment;
};
