#pragma once

#include <string>

// A disk that fails once in one folder, for the time this object lives: the nth call of one step of writing a
// file there fails with error, as a full disk (ENOSPC), a quota (EDQUOT), a file system turned read-only (EROFS)
// or a failing disk (EIO) would fail it; the calls before it and everything after it run as usual. The test
// target links with --wrap for write, fsync, close, rename and linkat (tests/ui/CMakeLists.txt), so the program's
// own system calls come here first.
//
// What counts, for files in the folder (or the folder itself): Write, a write to a file open for writing; Sync,
// a flush of such a file or of the folder; Close, the close of such a file (it is closed, then reported failed);
// Rename, a rename or a link that gives a name in the folder.
class FolderWriteFault {
public:
    enum Step { Write, Sync, Close, Rename };

    FolderWriteFault(const std::string& folder, Step step, int nth, int error);
    ~FolderWriteFault();
    FolderWriteFault(const FolderWriteFault&) = delete;
    FolderWriteFault& operator=(const FolderWriteFault&) = delete;

    // Whether the fault has struck.
    bool Struck() const;
};
