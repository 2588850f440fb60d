// Runs a program with a pseudo-terminal as its standard input, output and error, as a user at a
// terminal would, and returns everything it wrote there with its exit status (-1 when a signal
// ended it).
#pragma once

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

// argv and envp as execve takes them, each ending with a null pointer.
inline std::string RunOnTerminal(const char* pszPath, char* const argv[], char* const envp[],
                                 int* pnStatus) {
    int fdTerminal = -1;
    const pid_t pid = forkpty(&fdTerminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execve(pszPath, argv, envp);
        _exit(127);
    }
    std::string sShown;
    char acChunk[4096];
    ssize_t nRead = 0;
    // The terminal reports an error instead of the end once the program has gone.
    while ((nRead = read(fdTerminal, acChunk, sizeof acChunk)) > 0) {
        sShown.append(acChunk, static_cast<size_t>(nRead));
    }
    close(fdTerminal);
    int nWait = 0;
    waitpid(pid, &nWait, 0);
    *pnStatus = WIFEXITED(nWait) ? WEXITSTATUS(nWait) : -1;
    return sShown;
}
