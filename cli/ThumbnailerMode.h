#pragma once

#include "cli/CommandLine.h"

// Makes the one PNG thumbnail a file manager asks for (--thumbnailer): the output appears only when complete and
// never replaces the photograph. Returns the exit status: 0 when made, 1 with one line on standard error saying
// why not; a damaged photograph that could be read is made, with its warning line.
int RunThumbnailer(const ThumbnailerJob& job, const ThumbnailSettings& settings);
