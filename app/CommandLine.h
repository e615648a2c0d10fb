#pragma once

#include <string>
#include <vector>

// What the program is told when it starts, once Qt has taken its own options (-platform and the like) out of the
// arguments: the photographs to hand to the window, in the file system's own bytes, as a file manager's "Open
// With" names them. Its only options are --help and --version: the first "--" ends the options, and before it any
// other argument that starts with "-" (other than "-" alone) is refused.
struct TCommandLine {
    std::vector<std::string> files;
    std::string refused;  // the first argument refused, if any
};

TCommandLine ReadCommandLine(int argc, char** argv);

// --help and --version are answered before Qt starts, so that they need no display; Qt's own options may stand
// before them. Returns the text to print, or an empty string when neither was asked for.
std::string InformationAskedFor(int argc, char** argv);
