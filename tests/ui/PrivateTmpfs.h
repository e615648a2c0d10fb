#pragma once

#include <sys/types.h>

#include <string>

// A small tmpfs of its own on a folder, for a test that needs a file system to fill up or to turn read-only.
// The mount lives in a mount namespace that a child process holds (a user namespace too, where the process may
// not mount by itself), so that nothing is mounted where the rest of the machine sees it and the mount goes
// away with the child, however the test ends. This process reaches the file system through
// /proc/<child>/root, which resolves paths in the child's namespace.
class PrivateTmpfs {
public:
    // Mounts a tmpfs with the given options (as for mount -o) on folder, an absolute path that exists.
    PrivateTmpfs(const std::string& folder, const std::string& options);
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    bool Mounted() const { return mounted_; }
    // Why the file system could not be mounted.
    const std::string& Why() const { return why_; }
    // The folder as this process reaches the mounted file system.
    std::string Path() const;
    // Remounts it read-only; returns 0 or the error.
    int MakeReadOnly();

private:
    std::string folder_;
    pid_t child_ = -1;
    int commands_ = -1;  // to the child
    int replies_ = -1;   // from the child
    bool mounted_ = false;
    std::string why_;
};
