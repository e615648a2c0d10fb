#include "app/CommandLine.h"

TCommandLine ReadCommandLine(int argc, char** argv)
{
    TCommandLine commandLine;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument.size() > 1 && argument[0] == '-') {
            commandLine.refused = argument;
            return commandLine;
        } else {
            commandLine.files.push_back(argument);
        }
    }
    return commandLine;
}
