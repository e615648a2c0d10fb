#include "ThumbProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

// An anonymous file: unlinked at once, so nothing is left behind whatever happens.
int AnonymousFile()
{
    char name[] = "/tmp/tolvaner-thumb-test-XXXXXX";
    const int fd = mkostemp(name, O_CLOEXEC);
    if (fd >= 0)
        unlink(name);
    return fd;
}

std::string ReadAll(int fd)
{
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buffer[65536];
    ssize_t count = 0;
    while ((count = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    return text;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::vector<std::string> ArgvOf(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{ThumbExecutable()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

// The child starts with the signals as a shell's foreground command has them, whatever the test runner did to
// its own: none blocked, none ignored.
void DefaultSignals()
{
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ})
        ::signal(signal, SIG_DFL);
}

int StatusOf(int waited)
{
    if (WIFEXITED(waited))
        return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited))
        return -WTERMSIG(waited);
    return -1000;
}

}  // namespace

const char* ThumbExecutable()
{
    return TOLVANER_THUMB_EXECUTABLE;
}

std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names)
{
    std::vector<std::string> kept;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool drop = false;
        for (const std::string& name : names)
            drop = drop || text.compare(0, name.size() + 1, name + "=") == 0;
        if (!drop)
            kept.push_back(text);
    }
    return kept;
}

ThumbRun RunThumb(const ThumbCall& call)
{
    ThumbRun run;
    const int in = AnonymousFile();
    const int out = AnonymousFile();
    const int err = AnonymousFile();
    if (in < 0 || out < 0 || err < 0) {
        ADD_FAILURE() << "no temporary file: " << std::strerror(errno);
        return run;
    }
    if (write(in, call.input.data(), call.input.size()) != static_cast<ssize_t>(call.input.size()))
        ADD_FAILURE() << "cannot write the standard input";
    lseek(in, 0, SEEK_SET);
    if (write(err, call.errBefore.data(), call.errBefore.size()) != static_cast<ssize_t>(call.errBefore.size()) ||
        fcntl(err, F_SETFL, O_APPEND) != 0)
        ADD_FAILURE() << "cannot prepare the standard error";
    const rlimit limit{static_cast<rlim_t>(call.fileSizeLimit), static_cast<rlim_t>(call.fileSizeLimit)};
    const rlimit files{static_cast<rlim_t>(call.openFilesLimit), static_cast<rlim_t>(call.openFilesLimit)};
    const rlimit addressSpace{static_cast<rlim_t>(call.addressSpaceLimit), static_cast<rlim_t>(call.addressSpaceLimit)};

    // Prepared before the fork: the child of a threaded process may only make plain system calls.
    const bool dropRoot = call.unprivileged && geteuid() == 0;
    std::vector<std::string> argv = ArgvOf(call.args);
    std::vector<std::string> unset = call.unsetEnv;
    // The sanitizers' suppressions file may lie where nobody cannot read it, and the sanitizer stops a program
    // that cannot read its suppressions; the program makes no use of what the file suppresses.
    if (dropRoot)
        unset.push_back("LSAN_OPTIONS");
    std::vector<std::string> envp = EnvironmentWithout(unset);
    envp.insert(envp.end(), call.setEnv.begin(), call.setEnv.end());
    std::vector<char*> argvPointers = Pointers(argv);
    std::vector<char*> envpPointers = Pointers(envp);
    // Opened while still root: nobody need not be able to reach the build folder (a private temporary folder,
    // say) to run the program from it.
    const int executable = dropRoot ? open(argv[0].c_str(), O_RDONLY | O_CLOEXEC) : -1;

    const pid_t pid = fork();
    if (pid == 0) {
        DefaultSignals();
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        if (!call.workingDirectory.empty() && chdir(call.workingDirectory.c_str()) != 0)
            _exit(126);
        if (dropRoot && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(126);
        if (call.fileSizeLimit >= 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(126);
        if (call.openFilesLimit >= 0 &&
            (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0 || setrlimit(RLIMIT_NOFILE, &files) != 0))
            _exit(126);
        if (call.addressSpaceLimit >= 0 && setrlimit(RLIMIT_AS, &addressSpace) != 0)
            _exit(126);
        if (executable >= 0)
            fexecve(executable, argvPointers.data(), envpPointers.data());
        else
            execve(argvPointers[0], argvPointers.data(), envpPointers.data());
        _exit(127);
    }
    if (pid < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    } else {
        run.status = WaitThumb(pid);
        run.out = ReadAll(out);
        run.err = ReadAll(err);
    }
    close(in);
    close(out);
    close(err);
    if (executable >= 0)
        close(executable);
    return run;
}

pid_t StartThumb(const std::vector<std::string>& args, const std::string& outFile, const std::string& errFile)
{
    std::vector<std::string> argv = ArgvOf(args);
    std::vector<char*> argvPointers = Pointers(argv);
    const int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = out >= 0 && err >= 0 && in >= 0 ? fork() : -1;
    if (pid == 0) {
        DefaultSignals();
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        execve(argvPointers[0], argvPointers.data(), environ);
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "cannot start " << ThumbExecutable();
    for (const int fd : {in, out, err})
        if (fd >= 0)
            close(fd);
    return pid;
}

int WaitThumb(pid_t pid)
{
    int waited = 0;
    while (waitpid(pid, &waited, 0) < 0)
        if (errno != EINTR)
            return -1000;
    return StatusOf(waited);
}
