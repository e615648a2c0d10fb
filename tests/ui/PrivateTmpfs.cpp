/*
 * Mounts a tmpfs that only a forked child's mount namespace can see, and talks to that child over
 * two pipes. The constructor forks. The child unshares, mounts and writes one Reply naming the
 * failed step or kDone, and the parent turns that reply into mounted_ and why_. After that, the
 * child answers each command byte with the int result of a read-only remount, until the parent
 * closes commands_. The destructor closes the pipes and then reaps the child.
 */
#include "PrivateTmpfs.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// kDone is the only success value; any other value names the step that failed.
enum Step { kDone, kUnshare, kMapUser, kPrivate, kMount };

// Written in one write by the child and read in one read by the parent; a short transfer on either
// side counts as failure.
struct Reply {
    int step;
    int error;
};

// A value outside kUnshare to kMount falls to the default text.
const char* StepName(int step)
{
    switch (step) {
    case kUnshare:
        return "unshare";
    case kMapUser:
        return "mapping the user into a user namespace";
    case kPrivate:
        return "making the mounts private";
    case kMount:
        return "mounting a tmpfs";
    default:
        return "starting the child";
    }
}

// The child may only make system calls: it was forked from a process that has threads.
bool WriteWhole(const char* path, const char* text)
{
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    // A missing setgroups file is accepted for that path alone, so the maps are still written; any
    // other failed open returns false with errno set by open.
    if (fd < 0)
        return errno == ENOENT && std::strcmp(path, "/proc/self/setgroups") == 0;
    const ssize_t length = static_cast<ssize_t>(std::strlen(text));
    // A partial write fails the check, and so does a -1 from write, since both sides are ssize_t.
    const bool written = write(fd, text, static_cast<std::size_t>(length)) == length;
    close(fd);
    return written;
}

[[noreturn]] void Child(const char* folder, const char* options, const char* uidMap, const char* gidMap,
                        const int (&toChild)[2], const int (&fromChild)[2])
{
    // Makes the child die with the parent, so a crashed test leaves no process holding the mount.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent's ends: the command pipe must end when the parent closes its own.
    close(toChild[1]);
    close(fromChild[0]);
    const int commands = toChild[0];
    const int replies = fromChild[1];
    Reply reply{kDone, 0};
    // A process allowed to mount needs only a mount namespace; any other tries a user namespace, in which it
    // may mount a tmpfs.
    if (unshare(CLONE_NEWNS) != 0) {
        // The maps make id 0 inside stand for the caller's real ids; the kernel refuses an
        // unprivileged gid_map until setgroups is denied, hence that write comes first.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            reply = {kUnshare, errno};
        else if (!WriteWhole("/proc/self/setgroups", "deny") || !WriteWhole("/proc/self/uid_map", uidMap) ||
                 !WriteWhole("/proc/self/gid_map", gidMap))
            reply = {kMapUser, errno};
    }
    // Private first: a mount under a shared mount would also appear outside.
    if (reply.step == kDone && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        reply = {kPrivate, errno};
    if (reply.step == kDone && mount("tmpfs", folder, "tmpfs", 0, options) != 0)
        reply = {kMount, errno};
    // The reply goes out even on failure so the parent can name the step; a failed child then
    // exits instead of waiting for commands.
    if (write(replies, &reply, sizeof reply) != sizeof reply || reply.step != kDone)
        _exit(1);
    char command = 0;
    // Each byte read is one remount request, whatever its value; read returns 0 once the parent
    // closes its end, which ends the loop.
    while (read(commands, &command, 1) == 1) {
        const int error = mount(nullptr, folder, nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0 ? 0 : errno;
        if (write(replies, &error, sizeof error) != sizeof error)
            _exit(1);
    }
    _exit(0);
}

}  // namespace

PrivateTmpfs::PrivateTmpfs(const std::string& folder, const std::string& options) : folder_(folder)
{
    // Formatted in the parent so the child only has to write them; uid 1000 gives "0 1000 1", one
    // id mapped to 0.
    char uidMap[64];
    char gidMap[64];
    std::snprintf(uidMap, sizeof uidMap, "0 %u 1", static_cast<unsigned>(getuid()));
    std::snprintf(gidMap, sizeof gidMap, "0 %u 1", static_cast<unsigned>(getgid()));
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps these ends from passing into any program exec'd from this process.
    if (pipe2(toChild, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    if (pipe2(fromChild, O_CLOEXEC) != 0) {
        why_ = std::string("pipe: ") + std::strerror(errno);
        close(toChild[0]);
        close(toChild[1]);
        return;
    }
    child_ = fork();
    // Child never returns; the strings it gets are valid in the forked copy of this memory.
    if (child_ == 0)
        Child(folder_.c_str(), options.c_str(), uidMap, gidMap, toChild, fromChild);
    // Closing the child's ends lets the read below see end of file if the child dies silently; it
    // happens before the fork check, so the destructor closes the other ends even after a failed
    // fork.
    close(toChild[0]);
    close(fromChild[1]);
    commands_ = toChild[1];
    replies_ = fromChild[0];
    if (child_ < 0) {
        why_ = std::string("fork: ") + std::strerror(errno);
        return;
    }
    Reply reply{-1, 0};
    // Blocks until the child writes its Reply or exits.
    if (read(replies_, &reply, sizeof reply) != sizeof reply) {
        why_ = "the child that holds the mount ended without a word";
        return;
    }
    mounted_ = reply.step == kDone;
    if (!mounted_)
        why_ = std::string(StepName(reply.step)) + ": " + std::strerror(reply.error);
}

PrivateTmpfs::~PrivateTmpfs()
{
    // The child ends when its command pipe closes; its namespace and the mount end with it.
    if (commands_ >= 0)
        close(commands_);
    if (replies_ >= 0)
        close(replies_);
    // Reaping comes after closing commands_, because the child only leaves its loop at end of
    // file; waiting first would hang.
    if (child_ > 0)
        waitpid(child_, nullptr, 0);
}

std::string PrivateTmpfs::Path() const
{
    // Child 4321 and folder /tmp/x give /proc/4321/root/tmp/x, which is why folder_ must be
    // absolute.
    return "/proc/" + std::to_string(child_) + "/root" + folder_;
}

int PrivateTmpfs::MakeReadOnly()
{
    const char command = 'r';
    int error = EPIPE;
    // One byte out, one int back, in lockstep; a child that has gone shows as a failed write or
    // short read and is reported as EPIPE.
    if (write(commands_, &command, 1) != 1 || read(replies_, &error, sizeof error) != sizeof error)
        return EPIPE;
    return error;
}
