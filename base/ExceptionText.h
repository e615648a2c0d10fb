#pragma once

#include <exception>
#include <optional>
#include <string>

// What the user is shown for a failure, the same in every front end: the window's error box and the command
// line's error lines say the same words.

// The message with a full stop added when it is not empty and its last byte, unsigned, lies above '.'.
std::string FullStopText(const std::string& message);

// The shown text of an exception: its own message (std::bad_alloc says "Out of memory", anything that is no
// exception class "An unknown error has occurred"), by the full-stop rule. None for EAbort and its subclasses,
// which are silent.
std::optional<std::string> ShownExceptionText(std::exception_ptr error);

// The exception's detail (Exception::Detail), empty for anything else; the command line prints it after the shown
// text.
std::string ExceptionDetail(std::exception_ptr error);
