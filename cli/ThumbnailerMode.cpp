#include "cli/ThumbnailerMode.h"

#include <cstdio>

#include "cli/FailureText.h"
#include "engine/ThumbnailFile.h"
#include "files/FailureLine.h"

namespace {

void PrintLine(const std::string& path, const std::string& text)
{
    std::fputs((FailureLine(path, text) + "\n").c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace

int RunThumbnailer(const ThumbnailerJob& job, const ThumbnailSettings& settings)
{
    try {
        const ThumbnailOutcome made = MakeThumbnailFile(job.input, job.output, settings);
        std::string warnings;
        for (const std::string& warning : made.warnings)
            warnings += (warnings.empty() ? "" : "; ") + warning;
        if (!warnings.empty())
            PrintLine(job.input, "warning: " + warnings);
        return 0;
    } catch (...) {
        PrintLine(job.input, FailureText());
        return 1;
    }
}
