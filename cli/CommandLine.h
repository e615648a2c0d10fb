#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/Shard.h"
#include "files/DesktopThumbnail.h"
#include "files/ThumbnailName.h"
#include "thumbnail/ThumbnailSettings.h"

// The default limit on the pixels of a picture (--max-pixels): 16383 x 16383, larger than any camera's
// photograph.
constexpr std::uint64_t kDefaultMaxPixels = std::uint64_t(16383) * 16383;

// What the command line asks for. Every text keeps its bytes as given, so names that are not UTF-8 work.
struct ThumbSource {
    enum Kind { Operand, List };
    Kind kind;
    std::string path;  // a FILE or FOLDER; for a List the file of names, "-" for standard input
};

// --desktop-cache: the thumbnails go into the desktop's cache (DesktopThumbnail), one PNG per class, instead of
// beside each photograph.
struct DesktopCacheOptions {
    std::vector<TDesktopClass> classes = {TDesktopClass::Normal, TDesktopClass::Large};
    // The shared repository beside the photographs instead of the user's cache.
    bool shared = false;
    // The user's thumbnails folder (DesktopCacheFolder); unused with shared.
    std::string folder;
};

// At most this many sizes in one -s list.
constexpr std::size_t kMaxSizes = 16;

// The desktop's thumbnailer (--thumbnailer SIZE INPUT OUTPUT): one PNG for a file manager.
struct ThumbnailerJob {
    int size = 0;  // the longer side; a photograph already smaller keeps its own
    std::string input;
    std::string output;
};

// The longest side --thumbnailer takes.
constexpr int kMaxThumbnailerSize = 4096;

struct ThumbOptions {
    int jobs = 0;  // 0: as many as there are processors for the program
    // --max-pixels, which settings.admit holds to; 0: no limit.
    std::uint64_t maxPixels = kDefaultMaxPixels;
    bool recursive = false;
    bool nullSeparated = false;
    bool quiet = false;
    // Where thumbnails go instead of beside each source (--output-dir); empty: beside it.
    std::string outputDir;
    // The thumbnail's file name (--name, or the format's default for the sizes asked), by ThumbnailFileName.
    std::string namePattern = kDefaultNamePattern;
    // The sizes asked for (-s, one or a comma-separated list of longer sides and boxes): one thumbnail of each per
    // photograph, all from one decoding.
    std::vector<TThumbnailBox> sizes = {TThumbnailBox::Longer(640)};
    // Leave alone a source whose thumbnail is not older than it (--update).
    bool update = false;
    bool json = false;
    // The engine's part: quality, --no-enlarge, --keep-profile, --keep-metadata, --strip-gps, -a, --smooth, --crop
    // and the pixel limit. Pictures
    // decode as in the window on a display of more than 8 bits per pixel, the only depth there is here.
    ThumbnailSettings settings;
    // --shard K/N: only the files of part K of N; one part of one by default, which is every file.
    Shard shard;
    // With --desktop-cache, where the thumbnails go; sizes then holds the classes' sizes, and settings make upright,
    // smooth PNG thumbnails never larger than the photograph.
    std::optional<DesktopCacheOptions> desktopCache;
    // The FILE|FOLDER operands and the --files-from lists, in the order given.
    std::vector<ThumbSource> sources;
    // Set: the run is the desktop's thumbnailer instead, for the one file it names (sources is empty).
    std::optional<ThumbnailerJob> thumbnailer;
};

struct ParsedCommandLine {
    enum Outcome { Run, Help, Version, UsageError };
    Outcome outcome = Run;
    ThumbOptions options;
    std::string error;  // for UsageError: what is wrong, one line without the program's name
};

// Reads the options the GNU way (getopt_long: options and operands in any order, "--" ends the options, long
// names may be abbreviated). The size is read by the window's number rule.
ParsedCommandLine ParseCommandLine(int argc, char** argv);

// The texts of --help and --version, and the two lines of a usage error.
std::string HelpText();
std::string VersionText();
std::string UsageErrorText(const std::string& error);
