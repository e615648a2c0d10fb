#include "CommandOutput.h"

#include <cstdio>

std::string CommandOutput(const std::string& command, std::string& failure)
{
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        failure = "cannot run " + command;
        return {};
    }
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, got);
    const int status = pclose(pipe);
    if (status != 0) {
        failure = command + " ended with status " + std::to_string(status) + ": " + output;
        return {};
    }
    return output;
}
