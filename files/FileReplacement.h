#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes bytes as the whole content of the file at path, replacing any file of that name only once the new
// content is completely on disk: the bytes go to a new temporary file in the same directory, which is flushed
// and then given the name (renamed over an earlier file). Whatever fails, an earlier file of that name keeps
// its content and no temporary file stays behind.
//
// The temporary file has no name while it is written (O_TMPFILE), so that a process killed meanwhile leaves
// nothing; where the file system cannot do that, and between naming and renaming over an earlier file, it is a
// hidden ".tolvaner-XXXXXXXXXX.tmp" that its process keeps locked. A save into a folder removes those left
// there by killed processes (their lock is free), and nothing else.
//
// Raises EFCreateError "Cannot create file <path>" before anything is written when the file cannot be made:
// its directory is missing or not writable, the path is invalid or too long, the name belongs to a directory
// or to anything else that is not a regular file or a symbolic link, or an existing file of that name is
// read-only. Raises EWriteError "Cannot write file <path>: <reason>" when writing, flushing or closing fails;
// past a file-size limit (ulimit -f) that is "File too large" in a program that ignores SIGXFSZ, as both of
// ours do from the start, and the end of the program in one that does not.
//
// A symbolic link at path is replaced by the new file itself; the file it points to is left untouched, so the
// output never lands outside path's own directory. A replaced regular file's permission bits are kept, unless mode
// (not negative) gives the new file's own, whatever the umask.
void WriteFileReplacing(const std::string& path, const std::vector<std::uint8_t>& bytes, int mode = -1);

// Makes the folder of path, and its parents, where missing, with mode's permission bits (less the umask); a path
// without a folder needs none. Raises EFCreateError for path with the system's reason when one cannot be made or
// is no folder (a link is followed, so one that points nowhere says so).
void MakeFoldersOf(const std::string& path, int mode = 0777);

// Removes the temporary file of every WriteFileReplacing in progress, in any thread, and keeps any of them from
// creating or renaming one from now on: each waits for ever at that point. For a program that is about to end
// at once (_exit) when interrupted: every file then either has its earlier content or its complete new one,
// and no temporary file stays behind.
void AbandonFileReplacements();
