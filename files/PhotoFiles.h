#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/FileIdentity.h"

// Which files of a folder are photographs to make thumbnails of. Every front end that takes a folder uses this,
// so that a folder means the same files whichever way it is handed over.

// A name ending in .jpg, .jpeg, .jpe or .jfif in any case, and not a thumbnail itself (ending in "_thumb.JPG"), so
// that a second run over a folder does not make thumbnails of thumbnails.
bool IsPhotoFileName(const std::string& name);

// A path that could not be read, with the system's error number (errno) for it.
struct TUnreadable {
    std::string path;
    int error = 0;

    bool operator<(const TUnreadable& other) const { return path < other.path; }
    bool operator==(const TUnreadable& other) const { return path == other.path && error == other.error; }
};

struct TPhotoFolder {
    // Paths of the photographs, folder path + "/" + name, sorted by their bytes.
    std::vector<std::string> files;
    // Sub-folders met on the way that could not be read or entered (only with recursive), and photographs that
    // could not be looked at, sorted by their paths.
    std::vector<TUnreadable> unreadable;
};

// The photographs directly inside folder, or with recursive also those in its sub-folders. Only regular files
// count, also through a symbolic link; links to folders are not followed, so a link loop cannot make it run
// forever. A sub-folder that is leftOut (where the thumbnails go) is passed by, with all that lies below it.
// Raises EFOpenError when folder itself cannot be read or entered.
TPhotoFolder PhotoFilesIn(const std::string& folder, bool recursive,
                          const std::optional<TFileIdentity>& leftOut = std::nullopt);

// Whether path names a folder (also through a symbolic link).
bool IsFolder(const std::string& path);

// What a path handed to a front end stands for: a folder its photographs, as PhotoFilesIn finds them; anything
// else itself, whatever its name, for loading to accept or refuse. Raises what PhotoFilesIn raises.
TPhotoFolder PhotographsFor(const std::string& path, bool recursive,
                            const std::optional<TFileIdentity>& leftOut = std::nullopt);

// A path that could not be listed, with the text the window would show for it and the system's reason, which
// only the command line adds.
struct TListingFailure {
    std::string path;
    std::string text;
    std::string detail;
};

// One photograph of a list: its path, and its path below the folder it was found in ("b/c/x.jpg" for
// FOLDER/b/c/x.jpg), empty for a file named on its own.
struct TListedPhoto {
    std::string path;
    std::string below;
};

// The photographs of several handed paths, in the order named, and what could not be listed.
struct TPhotoList {
    std::vector<TListedPhoto> photos;
    std::vector<TListingFailure> failures;
};

// Adds what path stands for (PhotographsFor) to list: its photographs; a failure for the path itself when it
// cannot be listed, and one for each folder or photograph in it that could not be read. Raises nothing of its own.
void AddPhotographsFor(TPhotoList& list, const std::string& path, bool recursive,
                       const std::optional<TFileIdentity>& leftOut = std::nullopt);
