#pragma once

#include <string>

// Runs a shell command; what it wrote (standard output and error), or nothing with failure set when it did not end
// with status 0.
std::string CommandOutput(const std::string& command, std::string& failure);
