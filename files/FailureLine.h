#pragma once

#include <string>

// How a failure is shown to people, by the command line on standard error and by the window in its end message:
// "path: text" on one line.

// Control characters, which would split a line or drive a terminal, shown escaped as ls shows them: \a \b \t \n
// \v \f \r, the others (also DEL and the C1 controls of UTF-8) as \ooo octal per byte; the backslash itself as \\,
// so that an escape cannot be taken for the same characters in a name. Every other byte, also one that is not
// UTF-8, is kept as it is.
std::string EscapedControlCharacters(const std::string& text);

// "path: text", escaped.
std::string FailureLine(const std::string& path, const std::string& text);
