#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <set>
#include <string>

#include "JpegFixtures.h"

namespace {

struct Ran {
    int status = -1;
    std::string output;  // standard output and standard error together
};

Ran Shell(const std::string& command)
{
    Ran ran;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return ran;
    }
    char buffer[4096];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        ran.output.append(buffer, count);
    const int waited = pclose(pipe);
    ran.status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return ran;
}

struct Page {
    const char* name;
    const char* nameLine;  // as man shows the NAME section
};

const Page kPages[] = {
    {"tolvaner.1", "tolvaner - make a reduced copy of a JPEG photograph"},
    {"tolvaner-thumb.1", "tolvaner-thumb - make thumbnails of many JPEG photographs at once"},
};

const std::string kSource = TOLVANER_MAN_SOURCE_DIR;
const std::string kBuilt = TOLVANER_MAN_BUILD_DIR;

// groff with every warning on finds nothing to say about either page.
TEST(ManPages, FormatWithoutWarnings)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.name);
        const Ran groff = Shell("groff -man -Tutf8 -ww -z '" + kSource + "/" + page.name + "'");
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.output, "");
    }
}

// The installed form: gzip -9n of the page (no name, no time, so every build gives the same bytes), which man
// reads and shows with the sections a manual page has.
TEST(ManPages, InstalledCompressedAndReadByMan)
{
    for (const Page& page : kPages) {
        SCOPED_TRACE(page.name);
        const std::string compressed = kBuilt + "/" + page.name + ".gz";
        const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(compressed);
        ASSERT_GE(bytes.size(), 10u);
        EXPECT_EQ(bytes[0], 0x1f);
        EXPECT_EQ(bytes[1], 0x8b);
        EXPECT_EQ(bytes[3] & 0x08, 0) << "the file name is stored";
        EXPECT_EQ(bytes[4] | bytes[5] | bytes[6] | bytes[7], 0) << "a time is stored";
        EXPECT_EQ(bytes[8], 2) << "not compressed with -9";
        const Ran unpacked = Shell("gzip -dc '" + compressed + "' | cmp - '" + kSource + "/" + page.name + "'");
        EXPECT_EQ(unpacked.status, 0) << unpacked.output;

        const Ran man = Shell("MANWIDTH=80 man --warnings -l -P cat '" + compressed + "'");
        EXPECT_EQ(man.status, 0) << man.output;
        for (const char* section :
             {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n", "\nOPTIONS\n", "\nEXIT STATUS\n", "\nEXAMPLES\n"})
            EXPECT_NE(man.output.find(section), std::string::npos) << section;
        EXPECT_NE(man.output.find(page.nameLine), std::string::npos) << man.output;
        // groff's and man's own complaints; the pages may speak of warnings themselves.
        EXPECT_EQ(man.output.find("troff:"), std::string::npos) << man.output;
        EXPECT_EQ(man.output.find("warning: ["), std::string::npos) << man.output;
    }
}

// Every option the program's help names is in its manual page, and the other way round.
TEST(ManPages, TheCommandLinePageNamesEveryOptionOfTheHelp)
{
    const Ran help = Shell(std::string("'") + TOLVANER_THUMB_EXECUTABLE + "' --help");
    ASSERT_EQ(help.status, 0);
    const Ran page = Shell("MANWIDTH=200 man -l -P cat '" + kSource + "/tolvaner-thumb.1'");
    ASSERT_EQ(page.status, 0);
    // The words that are options: "-s", "--size" of "-s, --size=SIZE".
    const auto options = [](const std::string& text) {
        const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
        std::set<std::string> found;
        for (std::string::size_type i = 0; i < text.size(); ++i) {
            if (text[i] != '-' || (i > 0 && text[i - 1] != ' ' && text[i - 1] != ','))
                continue;
            std::string::size_type end = i + 1;
            if (end < text.size() && text[end] == '-') {
                ++end;
                while (end < text.size() && (letter(text[end]) || text[end] == '-'))
                    ++end;
                if (end > i + 2)
                    found.insert(text.substr(i, end - i));
            } else if (end < text.size() && letter(text[end]) && (end + 1 == text.size() || !letter(text[end + 1]))) {
                found.insert(text.substr(i, 2));
            }
            i = end;
        }
        return found;
    };
    const std::set<std::string> inHelp = options(help.output);
    EXPECT_EQ(inHelp, (std::set<std::string>{"-s",
                                             "--size",
                                             "-o",
                                             "--output-dir",
                                             "--name",
                                             "--update",
                                             "--no-enlarge",
                                             "--quality",
                                             "--keep-profile",
                                             "--to-srgb",
                                             "--keep-metadata",
                                             "--strip-gps",
                                             "--json",
                                             "-j",
                                             "--jobs",
                                             "--max-pixels",
                                             "-r",
                                             "--recursive",
                                             "--files-from",
                                             "-0",
                                             "--null",
                                             "-q",
                                             "--quiet",
                                             "--desktop-cache",
                                             "--shard",
                                             "-a",
                                             "--auto-orient",
                                             "--smooth",
                                             "--crop",
                                             "-h",
                                             "--help",
                                             "--version",
                                             "--format",
                                             "--subsampling",
                                             "--thumbnailer"}));
    const std::set<std::string> inPage = options(page.output);
    for (const std::string& option : inHelp)
        EXPECT_EQ(inPage.count(option), 1u) << option << " is not in the manual page";
}

}  // namespace
