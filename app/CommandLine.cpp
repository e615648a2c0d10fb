/*
 * Splits the program's arguments two ways. InformationAskedFor finds --help or --version before Qt
 * starts, and ReadCommandLine, run once Qt has taken out its own options, collects the photographs
 * or stops at the first refused option. Both treat the first "--" as the end of the options.
 */
#include "app/CommandLine.h"

#include "base/Version.h"

namespace {

const char kHelp[] =
    "Usage: tolvaner [--] [PHOTOGRAPH|FOLDER]...\n"
    "Open the Tolvaner window, which makes a thumbnail of a JPEG photograph:\n"
    "<name>_thumb.JPG beside it, as long as the size in the window's box.\n"
    "\n"
    "Each PHOTOGRAPH is made as if it had been chosen in the window's dialog; a\n"
    "FOLDER stands for the JPEG files directly inside it. Several are made one\n"
    "after another, with one message at the end.\n"
    "\n"
    "      --help      show this help and exit\n"
    "      --version   show the version and exit\n"
    "  --              end of options, for a file whose name begins with a dash\n"
    "Qt's own options, such as -platform NAME and -display DISPLAY, are taken too.\n"
    "\n"
    "Exit status: 0 when the window was closed, 1 when it could not be started\n"
    "(no display could be opened, say), 2 for an unknown option.\n"
    "For many photographs without a window, see tolvaner-thumb(1).\n";

}  // namespace

TCommandLine ReadCommandLine(int argc, char** argv)
{
    TCommandLine commandLine;
    // Cleared by the first "--" only, so tolvaner -- -a.jpg -- gives the files -a.jpg and --. A
    // lone "-" is one byte long, so it is always taken as a file.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            // Files read before the refused argument stay in files, so the caller must look at
            // refused first.
            commandLine.refused = argument;
            return commandLine;
        } else {
            commandLine.files.push_back(argument);
        }
    }
    return commandLine;
}

std::string InformationAskedFor(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Past the first "--", even --help counts as a file name and is not answered.
        if (argument == "--")
            break;
        if (argument == "--help")
            return kHelp;
        if (argument == "--version")
            return "tolvaner (Tolvaner) " TOLVANER_VERSION "\n";
    }
    return {};
}
