#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "PinnedMemory.h"
#include "base/Exceptions.h"

// The text of the exception the action raises, or "(no exception)".
inline std::string Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no exception)";
}

// One figure of /proc/self/status, in bytes (the file gives kB).
inline std::uint64_t StatusBytes(const char* name)
{
    std::FILE* f = std::fopen("/proc/self/status", "re");
    if (!f)
        return 0;
    char line[256];
    unsigned long long kib = 0;
    const std::string format = std::string(name) + ": %llu kB";
    while (std::fgets(line, sizeof line, f))
        if (std::sscanf(line, format.c_str(), &kib) == 1)
            break;
    std::fclose(f);
    return std::uint64_t(kib) * 1024;
}

// How far the process's resident memory rose above where it stood while the action ran: at the least, what the
// action wrote into memory. The kernel's high-water mark is reset to the current size first.
inline std::uint64_t PeakResidentGrowth(const std::function<void()>& action)
{
    std::FILE* reset = std::fopen("/proc/self/clear_refs", "we");
    const bool wasReset = reset && std::fputs("5", reset) >= 0 && std::fclose(reset) == 0;
    EXPECT_TRUE(wasReset) << "cannot reset the resident memory's high-water mark";
    const std::uint64_t before = StatusBytes("VmRSS");
    action();
    const std::uint64_t peak = StatusBytes("VmHWM");
    return peak > before ? peak - before : 0;
}
