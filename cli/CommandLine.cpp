#include "cli/CommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"
#include "base/StrToInt.h"
#include "base/Version.h"

namespace {

constexpr int kMaxJobs = 1024;
// The values getopt_long returns for the long options that have no short form.
constexpr int kFilesFrom = 256;
constexpr int kShard = 257;
constexpr int kMaxPixels = 258;
constexpr int kSmooth = 259;
constexpr int kName = 260;
constexpr int kUpdate = 261;
constexpr int kNoEnlarge = 262;
constexpr int kQuality = 263;
constexpr int kKeepProfile = 264;
constexpr int kJson = 265;
constexpr int kFormat = 266;
constexpr int kSubsampling = 267;
constexpr int kToSrgb = 268;
constexpr int kCrop = 269;
constexpr int kKeepMetadata = 270;
constexpr int kStripGps = 271;
constexpr int kThumbnailer = 272;
constexpr int kDesktopCache = 290;

const option kLongOptions[] = {
    {"size", required_argument, nullptr, 's'},
    {"jobs", required_argument, nullptr, 'j'},
    {"recursive", no_argument, nullptr, 'r'},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"max-pixels", required_argument, nullptr, kMaxPixels},
    {"null", no_argument, nullptr, '0'},
    {"quiet", no_argument, nullptr, 'q'},
    {"output-dir", required_argument, nullptr, 'o'},
    {"name", required_argument, nullptr, kName},
    {"update", no_argument, nullptr, kUpdate},
    {"no-enlarge", no_argument, nullptr, kNoEnlarge},
    {"quality", required_argument, nullptr, kQuality},
    {"keep-profile", no_argument, nullptr, kKeepProfile},
    {"to-srgb", no_argument, nullptr, kToSrgb},
    {"keep-metadata", no_argument, nullptr, kKeepMetadata},
    {"strip-gps", no_argument, nullptr, kStripGps},
    {"json", no_argument, nullptr, kJson},
    {"format", required_argument, nullptr, kFormat},
    {"subsampling", required_argument, nullptr, kSubsampling},
    {"shard", required_argument, nullptr, kShard},
    {"auto-orient", no_argument, nullptr, 'a'},
    {"smooth", no_argument, nullptr, kSmooth},
    {"crop", optional_argument, nullptr, kCrop},
    {"thumbnailer", required_argument, nullptr, kThumbnailer},
    {"desktop-cache", optional_argument, nullptr, kDesktopCache},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'v'},
    {nullptr, 0, nullptr, 0},
};

// A leading '-' hands over the operands in their place among the options (as option 1), so that operands and
// lists keep the order they were given in; the ':' after it lets us word the errors ourselves.
const char kShortOptions[] = "-:s:j:o:r0qah";

// A plain decimal number from 1 to most, or 0.
int ReadCount(const std::string& text, int most)
{
    if (text.empty() || text.size() > 4)
        return 0;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value <= most ? value : 0;
}

// A plain decimal number that fits 64 bits.
std::optional<std::uint64_t> ReadCount(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::string LongName(const char* argument)
{
    const char* equals = std::strchr(argument, '=');
    return equals ? std::string(argument, equals) : std::string(argument);
}

// The message for getopt_long's '?' or ':', worded as GNU programs word them.
std::string OptionError(int result, char** argv)
{
    const char* argument = optind > 0 ? argv[optind - 1] : "";
    const bool isLong = std::strncmp(argument, "--", 2) == 0;
    if (result == ':') {
        if (isLong)
            return "option '" + LongName(argument) + "' requires an argument";
        return std::string("option requires an argument -- '") + static_cast<char>(optopt) + "'";
    }
    if (isLong) {
        if (optopt != 0)
            return "option '" + LongName(argument) + "' doesn't allow an argument";
        return "unrecognized option '" + std::string(argument) + "'";
    }
    return std::string("invalid option -- '") + static_cast<char>(optopt) + "'";
}

// --max-pixels: a picture of more than limit pixels is refused before it is decoded; 0 refuses none.
std::function<void(int, int)> PixelLimit(std::uint64_t limit)
{
    if (limit == 0)
        return {};
    return [limit](int width, int height) {
        const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
        if (pixels > limit)
            throw EInvalidGraphic("The picture has " + std::to_string(pixels) + " pixels, more than the limit of " +
                                  std::to_string(limit) + " set by --max-pixels");
    };
}

// A box WxH: a decimal number of at least 1, an 'x' and a decimal number. None for any other text, which is a size
// read by the window's number rule (so that "0x200" stays hexadecimal); a box with a side of 0 or beyond the
// 32-bit range is refused with why in error.
std::optional<TThumbnailBox> ReadBox(const std::string& text, std::string& error)
{
    const std::string::size_type x = text.find('x');
    const auto decimal = [](const std::string& digits) {
        return !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
    };
    if (x == std::string::npos || !decimal(text.substr(0, x)) || !decimal(text.substr(x + 1)) ||
        text.find_first_not_of('0') == x)
        return std::nullopt;
    const std::optional<std::uint64_t> width = ReadCount(text.substr(0, x));
    const std::optional<std::uint64_t> height = ReadCount(text.substr(x + 1));
    constexpr std::uint64_t most = std::numeric_limits<int>::max();
    if (!width || !height || *width > most || *height > most)
        error = "the box '" + text + "' has a side of more than " + std::to_string(most) + " pixels";
    else if (*height == 0)
        error = "the box '" + text + "' has a side of 0 pixels";
    else
        return TThumbnailBox::Of(int(*width), int(*height));
    return TThumbnailBox();
}

// -s: one size or box, or several separated by commas, each a box or read by the window's number rule. Empty when
// the text is no such list, with why in error.
std::vector<TThumbnailBox> ReadSizes(const std::string& text, std::string& error)
{
    std::vector<TThumbnailBox> sizes;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = text.find(',', start);
        const std::string element = text.substr(start, comma == std::string::npos ? comma : comma - start);
        // One size alone is read as the window reads its box, an empty one too; in a list none may be empty.
        if (element.empty() && text.find(',') != std::string::npos) {
            error = "the size list '" + text + "' holds an empty size";
            return {};
        }
        try {
            const std::optional<TThumbnailBox> box = ReadBox(element, error);
            if (!error.empty())
                return {};
            sizes.push_back(box ? *box : TThumbnailBox::Longer(StrToInt(element)));
        } catch (const EConvertError& e) {
            error = FullStopText(e.Message());
            return {};
        }
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (sizes.size() > kMaxSizes) {
        error = "the size list '" + text + "' holds " + std::to_string(sizes.size()) + " sizes, at most " +
                std::to_string(kMaxSizes);
        return {};
    }
    return sizes;
}

std::optional<TImageFormat> ReadFormat(const std::string& text)
{
    if (text == "jpeg")
        return TImageFormat::Jpeg;
    if (text == "webp")
        return TImageFormat::Webp;
    if (text == "avif")
        return TImageFormat::Avif;
    if (text == "png")
        return TImageFormat::Png;
    return std::nullopt;
}

// What the options given together ask for that cannot be: empty when they fit.
std::string Contradiction(const ThumbOptions& options, bool patternGiven, bool qualityGiven, bool subsamplingGiven)
{
    const ThumbnailSettings& settings = options.settings;
    if (settings.format == TImageFormat::Png && qualityGiven)
        return "PNG is lossless and takes no --quality";
    if (settings.format != TImageFormat::Jpeg && subsamplingGiven)
        return "--subsampling is for JPEG thumbnails only";
    if (settings.toSrgb && settings.keepProfile)
        return "--to-srgb writes no profile, so it cannot go with --keep-profile";
    if (options.sizes.size() > 1 && patternGiven && !NamePatternHasSize(options.namePattern))
        return "the name pattern '" + options.namePattern + "' has no %z, which several sizes need to be told apart";
    for (std::size_t i = 0; i < options.sizes.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (options.sizes[i].Text() == options.sizes[j].Text())
                return "the sizes " + options.sizes[j].Text() + " and " + options.sizes[i].Text() +
                       " give the same thumbnail name";
    return {};
}

// --desktop-cache's CLASSES: a comma-separated list of the classes' names and "shared"; "shared" alone keeps the
// default classes. None, with error set, when a name is unknown or given twice.
std::optional<DesktopCacheOptions> ReadDesktopCache(const char* text, std::string& error)
{
    DesktopCacheOptions cache;
    if (text == nullptr)
        return cache;
    std::vector<TDesktopClass> classes;
    const std::string list = text;
    std::string::size_type start = 0;
    for (;;) {
        const std::string::size_type comma = list.find(',', start);
        const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::optional<TDesktopClass> desktopClass = DesktopClassNamed(name);
        const bool again = name == "shared" ? cache.shared
                                            : desktopClass && std::find(classes.begin(), classes.end(),
                                                                        *desktopClass) != classes.end();
        if ((name != "shared" && !desktopClass) || again) {
            error = "'" + list + "' is not a list of thumbnail classes: normal, large, x-large, xx-large, shared";
            return std::nullopt;
        }
        if (desktopClass)
            classes.push_back(*desktopClass);
        else
            cache.shared = true;
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    if (!classes.empty())
        cache.classes = classes;
    return cache;
}

// The settings of every thumbnail made for the desktop: as viewers show the photograph, blended, never enlarged,
// PNG as the file managers' cache holds, written fast, from the camera's preview where that is large enough.
void DesktopThumbnailSettings(ThumbnailSettings& settings)
{
    settings.autoOrient = true;
    settings.smooth = true;
    settings.embeddedPreview = true;
    settings.enlarge = false;
    settings.format = TImageFormat::Png;
    settings.fastPng = true;
}

// Makes the options ask for the desktop's thumbnails: one size per class, upright, smooth, PNG, never enlarged.
// Empty when they can; otherwise why not.
std::string AskDesktopCache(ThumbOptions& options, const std::vector<std::string>& fileOptions)
{
    if (!fileOptions.empty())
        return "--desktop-cache makes the desktop's own thumbnails and takes no " + fileOptions.front();
    DesktopCacheOptions& cache = *options.desktopCache;
    if (!cache.shared) {
        cache.folder = DesktopCacheFolder();
        if (cache.folder.empty())
            return "--desktop-cache finds no home folder: set HOME or XDG_CACHE_HOME";
    }
    options.sizes.clear();
    for (const TDesktopClass desktopClass : cache.classes)
        options.sizes.push_back(TThumbnailBox::Longer(DesktopClassSize(desktopClass)));
    DesktopThumbnailSettings(options.settings);
    return {};
}

ParsedCommandLine Refused(std::string error)
{
    ParsedCommandLine parsed;
    parsed.outcome = ParsedCommandLine::UsageError;
    parsed.error = std::move(error);
    return parsed;
}

// --thumbnailer SIZE INPUT OUTPUT, which takes no other option than --max-pixels: what a file manager runs.
ParsedCommandLine ThumbnailerCommand(ParsedCommandLine parsed, const std::string& notForThumbnailer)
{
    ThumbOptions& options = parsed.options;
    if (!notForThumbnailer.empty())
        return Refused("--thumbnailer takes no option but --max-pixels, not '" + notForThumbnailer + "'");
    if (options.sources.size() != 2)
        return Refused("--thumbnailer takes a SIZE and two names, the photograph and the PNG file to write");
    options.thumbnailer->input = options.sources[0].path;
    options.thumbnailer->output = options.sources[1].path;
    options.sources.clear();
    DesktopThumbnailSettings(options.settings);
    options.settings.size = options.thumbnailer->size;
    options.settings.admit = PixelLimit(options.maxPixels);
    return parsed;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv)
{
    ParsedCommandLine parsed;
    ThumbOptions& options = parsed.options;
    bool anyNamed = false;
    bool patternGiven = false;
    bool qualityGiven = false;
    bool subsamplingGiven = false;
    // An option that --thumbnailer does not take, for its usage error.
    std::string notForThumbnailer;
    // The options of thumbnail files of our own, which the desktop's cache decides itself.
    std::vector<std::string> fileOptions;
    // 0 starts getopt afresh, so that the command line can be read more than once in a process.
    optind = 0;
    opterr = 0;
    for (;;) {
        int longIndex = -1;
        const int result = getopt_long(argc, argv, kShortOptions, kLongOptions, &longIndex);
        if (result == -1)
            break;
        if (result != 1 && result != kMaxPixels && result != kThumbnailer && notForThumbnailer.empty())
            notForThumbnailer = longIndex >= 0 ? std::string("--") + kLongOptions[longIndex].name
                                               : std::string("-") + static_cast<char>(result);
        switch (result) {
        case 1:
            options.sources.push_back({ThumbSource::Operand, optarg});
            anyNamed = true;
            break;
        case 's': {
            fileOptions.push_back("--size");
            std::string error;
            options.sizes = ReadSizes(optarg, error);
            if (options.sizes.empty())
                return Refused(error);
            break;
        }
        case 'j':
            options.jobs = ReadCount(optarg, kMaxJobs);
            if (options.jobs == 0)
                return Refused("'" + std::string(optarg) + "' is not a number of jobs from 1 to " +
                               std::to_string(kMaxJobs));
            break;
        case kMaxPixels: {
            const std::optional<std::uint64_t> limit = ReadCount(optarg);
            if (!limit)
                return Refused("'" + std::string(optarg) + "' is not a number of pixels (0 for no limit)");
            options.maxPixels = *limit;
            break;
        }
        case 'r':
            options.recursive = true;
            break;
        case kFilesFrom:
            options.sources.push_back({ThumbSource::List, optarg});
            anyNamed = true;
            break;
        case '0':
            options.nullSeparated = true;
            break;
        case 'q':
            options.quiet = true;
            break;
        case kShard:
            if (const std::optional<Shard> shard = ReadShard(optarg))
                options.shard = *shard;
            else
                return Refused("'" + std::string(optarg) + "' is not a shard K/N with 0 <= K < N");
            break;
        case 'o':
            fileOptions.push_back("--output-dir");
            options.outputDir = optarg;
            if (options.outputDir.empty())
                return Refused("the output folder is empty");
            break;
        case kName:
            fileOptions.push_back("--name");
            options.namePattern = optarg;
            patternGiven = true;
            if (const std::string error = NamePatternError(options.namePattern); !error.empty())
                return Refused(error);
            break;
        case kUpdate:
            fileOptions.push_back("--update");
            options.update = true;
            break;
        case kNoEnlarge:
            options.settings.enlarge = false;
            break;
        case kQuality:
            fileOptions.push_back("--quality");
            options.settings.quality = ReadCount(optarg, 100);
            if (options.settings.quality == 0)
                return Refused("'" + std::string(optarg) + "' is not a quality from 1 to 100");
            qualityGiven = true;
            break;
        case kFormat:
            fileOptions.push_back("--format");
            if (const std::optional<TImageFormat> format = ReadFormat(optarg))
                options.settings.format = *format;
            else
                return Refused("'" + std::string(optarg) + "' is not a format: jpeg, webp, avif or png");
            break;
        case kSubsampling:
            fileOptions.push_back("--subsampling");
            if (std::strcmp(optarg, "420") != 0 && std::strcmp(optarg, "444") != 0)
                return Refused("'" + std::string(optarg) + "' is not a subsampling: 420 or 444");
            options.settings.fullChroma = std::strcmp(optarg, "444") == 0;
            subsamplingGiven = true;
            break;
        case kKeepProfile:
            fileOptions.push_back("--keep-profile");
            options.settings.keepProfile = true;
            break;
        case kToSrgb:
            options.settings.toSrgb = true;
            break;
        case kKeepMetadata:
            fileOptions.push_back("--keep-metadata");
            options.settings.keepMetadata = true;
            break;
        case kStripGps:
            fileOptions.push_back("--strip-gps");
            options.settings.stripGps = true;
            break;
        case kJson:
            options.json = true;
            break;
        case 'a':
            options.settings.autoOrient = true;
            break;
        case kSmooth:
            options.settings.smooth = true;
            break;
        case kCrop:
            fileOptions.push_back("--crop");
            if (!optarg || std::strcmp(optarg, "centre") == 0)
                options.settings.crop = TCrop::Centre;
            else if (std::strcmp(optarg, "attention") == 0)
                options.settings.crop = TCrop::Attention;
            else
                return Refused("'" + std::string(optarg) + "' is not a crop: centre or attention");
            break;
        case kThumbnailer: {
            const int size = ReadCount(optarg, kMaxThumbnailerSize);
            if (size == 0)
                return Refused("'" + std::string(optarg) + "' is not a thumbnail size from 1 to " +
                               std::to_string(kMaxThumbnailerSize));
            options.thumbnailer = ThumbnailerJob{size, {}, {}};
            break;
        }
        case kDesktopCache: {
            std::string error;
            options.desktopCache = ReadDesktopCache(optarg, error);
            if (!options.desktopCache)
                return Refused(error);
            break;
        }
        case 'h':
            parsed.outcome = ParsedCommandLine::Help;
            return parsed;
        case 'v':
            parsed.outcome = ParsedCommandLine::Version;
            return parsed;
        default:
            return Refused(OptionError(result, argv));
        }
    }
    // After "--" everything is an operand, even a name that starts with '-'.
    for (int i = optind; i < argc; ++i) {
        options.sources.push_back({ThumbSource::Operand, argv[i]});
        anyNamed = true;
    }
    if (options.thumbnailer)
        return ThumbnailerCommand(std::move(parsed), notForThumbnailer);
    if (!anyNamed)
        return Refused("no FILE or FOLDER given");
    if (options.desktopCache)
        if (const std::string error = AskDesktopCache(options, fileOptions); !error.empty())
            return Refused(error);
    if (const std::string error = Contradiction(options, patternGiven, qualityGiven, subsamplingGiven); !error.empty())
        return Refused(error);
    if (!patternGiven)
        options.namePattern = DefaultNamePattern(options.settings.format, options.sizes.size() > 1);
    options.settings.admit = PixelLimit(options.maxPixels);
    return parsed;
}

std::string HelpText()
{
    return "Usage: tolvaner-thumb [OPTION]... FILE|FOLDER...\n"
           "  or:  tolvaner-thumb [--max-pixels=N] --thumbnailer SIZE INPUT OUTPUT\n"
           "Make a thumbnail of each JPEG photograph, byte for byte the file the Tolvaner\n"
           "window makes: <name>_thumb.JPG beside the photograph, SIZE pixels long.\n"
           "With -a or --smooth the pixels differ from the window's; the size rule, the\n"
           "name and the messages stay the same.\n"
           "\n"
           "  -s, --size=SIZE        the longer side in pixels, read as the window reads\n"
           "                         its box (640 when not given; $280 is 640 too), or\n"
           "                         a box WxH (300x200) that the thumbnail fits inside;\n"
           "                         a list such as 320,640,1280 or 128x128,640 (at most\n"
           "                         16) makes each from one decoding (%z in --name)\n"
           "      --crop[=HOW]       fill the box (a SIZE alone: a square) and cut the\n"
           "                         excess: HOW is centre (evenly, the default) or\n"
           "                         attention (keep the most edges, skin and colour)\n"
           "  -o, --output-dir=DIR   put the thumbnails into DIR (made when missing); with\n"
           "                         -r the sub-folders below each FOLDER are kept in DIR\n"
           "      --name=PATTERN     the thumbnail's file name: %s is the photograph's name\n"
           "                         without its extension, %% a percent sign\n"
           "                         (default %s_thumb.JPG); %z is the size in decimal,\n"
           "                         which a PATTERN for several sizes must hold\n"
           "                         (default %s_thumb_%z.JPG)\n"
           "      --format=FORMAT    jpeg (the default), webp, avif or png; the default\n"
           "                         names end in .webp, .avif or .png instead of .JPG\n"
           "      --update           leave alone a thumbnail not older than its photograph\n"
           "      --no-enlarge       keep the size of photographs already at most SIZE long\n"
           "      --quality=Q        JPEG quality from 1 to 100 (default 90); with webp or\n"
           "                         avif their own quality; png is lossless and takes none\n"
           "      --subsampling=S    JPEG colour at half size both ways (420, the\n"
           "                         default and the window's) or full size (444)\n"
           "      --keep-profile     copy an RGB photograph's ICC colour profile\n"
           "      --to-srgb          convert colours through the photograph's ICC profile\n"
           "                         to sRGB and write no profile (CMYK without one:\n"
           "                         Ghostscript's default_cmyk.icc); --smooth converts\n"
           "                         CMYK photographs so too\n"
           "      --keep-metadata    copy the photograph's EXIF, XMP and IPTC (JPEG, PNG;\n"
           "                         WebP and AVIF: EXIF and XMP), without its embedded\n"
           "                         preview, with the thumbnail's size; -a sets the\n"
           "                         orientation to 1; unreadable metadata is left out\n"
           "                         with a warning\n"
           "      --strip-gps        leave out every GPS field (EXIF and XMP) of the\n"
           "                         metadata kept; accepted alone, which keeps none\n"
           "      --json             one JSON object per photograph on standard output\n"
           "                         (per thumbnail, with its \"size\", for several sizes)\n"
           "  -j, --jobs=N           make N files at once (default: one per processor)\n"
           "  -r, --recursive        go into the sub-folders of each FOLDER too\n"
           "      --max-pixels=N     refuse pictures of more than N pixels (width times\n"
           "                         height; default 268402689, 16383 x 16383; 0: no\n"
           "                         limit)\n"
           "      --files-from=LIST  also make the files and folders named in LIST, one\n"
           "                         per line; - reads the names from standard input\n"
           "  -0, --null             names in LIST end with a NUL byte, not a line end\n"
           "  -q, --quiet            no progress line, summary or notes: only failures\n"
           "                         and warnings\n"
           "  -a, --auto-orient      show the photograph as viewers do: turned upright by\n"
           "                         its EXIF orientation, SIZE the longer side as shown\n"
           "      --smooth           blend the area each thumbnail pixel covers (Lanczos-3)\n"
           "                         instead of taking one pixel as the window does;\n"
           "                         -a --smooth suits photographs for screens and the web\n"
           "      --desktop-cache[=CLASSES]  fill the desktop's thumbnail cache instead, as\n"
           "                         file managers read it ($XDG_CACHE_HOME/thumbnails,\n"
           "                         else ~/.cache/thumbnails): one PNG per photograph\n"
           "                         and class, -a --smooth, never enlarged; CLASSES is\n"
           "                         a list of normal (128), large (256), x-large (512)\n"
           "                         and xx-large (1024), normal,large when not given;\n"
           "                         shared in the list puts those classes (normal,large\n"
           "                         for shared alone) into .sh_thumbnails beside the\n"
           "                         photographs instead, for removable media and\n"
           "                         network shares. A thumbnail still valid is left\n"
           "                         alone; a photograph that fails is recorded and not\n"
           "                         tried again (\"failed before\", exit status 0) until\n"
           "                         it changes\n"
           "      --shard=K/N        make only part K of N (K from 0 to N-1) of the files;\n"
           "                         N tasks with K = 0 ... N-1 make every file once\n"
           "      --thumbnailer SIZE INPUT OUTPUT\n"
           "                         the desktop's thumbnailer, as file managers run it:\n"
           "                         a PNG of INPUT at most SIZE long (never enlarged),\n"
           "                         upright and blended as -a --smooth, written to\n"
           "                         OUTPUT only when complete; a camera's embedded\n"
           "                         preview is used when it is large enough\n"
           "  -h, --help             show this help and exit\n"
           "      --version          show the version and exit\n"
           "\n"
           "A FOLDER stands for the JPEG files directly inside it: names ending in .jpg,\n"
           ".jpeg, .jpe or .jfif in any case, except earlier thumbnails (*_thumb.JPG,\n"
           "*_thumb_SIZE.JPG).\n"
           "A FILE named on its own is always tried, whatever its name. A run never\n"
           "replaces a thumbnail it made itself: of two photographs with one thumbnail,\n"
           "the first named is made and the other fails. Each failure is one line on\n"
           "standard error: the path, a colon, the window's message and why. A damaged\n"
           "file that can be read is made, with a warning line. On a terminal a progress\n"
           "line shows while the files are made; a summary line ends the run.\n"
           "\n"
           "Examples:\n"
           "  tolvaner-thumb -r -s 280 --quality 80 -o /srv/shop/thumbs /srv/shop/photos\n"
           "  tolvaner-thumb -r -q --update -o ~/Thumbnails ~/Pictures     (nightly, cron)\n"
           "  tolvaner-thumb -a --smooth --format webp -s 480,960,1920 \\\n"
           "      --name '%s-%zw.webp' -o site/img photos          (responsive images)\n"
           "  tolvaner-thumb -a --smooth --crop=attention -s 400x400 -o squares photos\n"
           "  tolvaner-thumb --desktop-cache -r ~/Pictures      (file managers' thumbnails)\n"
           "  tolvaner-thumb --desktop-cache=shared -r --shard=$K/4 /mnt/photos\n"
           "                                   (task K of 4 machines, a network share)\n"
           "\n"
           "Exit status: 0 when every thumbnail was made or there was nothing to do, 1 when\n"
           "any file or folder failed, 2 for a wrong command line, 130 when interrupted\n"
           "(Ctrl+C, SIGTERM, SIGHUP), which leaves no half-written file.\n";
}

std::string VersionText()
{
    return "tolvaner-thumb (Tolvaner) " TOLVANER_VERSION "\n";
}

std::string UsageErrorText(const std::string& error)
{
    return "tolvaner-thumb: " + error + "\nTry 'tolvaner-thumb --help' for more information.\n";
}
