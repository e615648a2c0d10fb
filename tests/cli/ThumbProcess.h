#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// tolvaner-thumb run as a child process, as a script runs it: arguments and standard input as bytes, standard
// output and standard error caught whole.
struct ThumbCall {
    std::vector<std::string> args;
    std::string input;                  // standard input
    std::vector<std::string> unsetEnv;  // names taken out of the environment
    std::vector<std::string> setEnv;    // "NAME=value" added to it
    bool unprivileged = false;          // run as nobody when the tests run as root (to make folders unreadable)
    std::string workingDirectory;       // empty: the test's own
    long long fileSizeLimit = -1;       // bytes (RLIMIT_FSIZE) in the child; negative: as the test's own
    // Open files (RLIMIT_NOFILE) in the child, which then starts the program with only standard input, output
    // and error open; negative: as the test's own, with what the test leaves open to children.
    long long openFilesLimit = -1;
    long long addressSpaceLimit = -1;  // bytes (RLIMIT_AS, ulimit -v) in the child; negative: as the test's own
    std::string errBefore;             // already in standard error, which the program then appends to
};

struct ThumbRun {
    // The exit status; minus the signal's number when a signal ended the program, which a shell would also
    // show as 128 + the number but is no exit of the program's own.
    int status = -1000;
    std::string out;
    std::string err;  // with errBefore at its start
};

ThumbRun RunThumb(const ThumbCall& call);

// Starts the program with standard output and error going to the given files and returns its process id.
pid_t StartThumb(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile);
// Waits for a started program; the status as in ThumbRun.
int WaitThumb(pid_t pid);

// Everything in the environment except the given names, as execve wants it.
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names);

// The built program.
const char* ThumbExecutable();
