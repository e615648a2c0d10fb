#include "cli/FailureText.h"

#include <exception>
#include <optional>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"

std::string FailureText()
{
    // The window shows nothing for EAbort; a line here still says which file was not made.
    const std::optional<std::string> text = ShownExceptionText(std::current_exception());
    const std::string detail = ExceptionDetail(std::current_exception());
    return (text ? *text : FullStopText(EAbort().Message())) + (detail.empty() ? "" : " " + detail);
}
