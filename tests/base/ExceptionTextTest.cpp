/*
 * Checks ShownExceptionText, which turns a captured exception into the words a front end shows.
 * Each case throws one kind of failure, and TextOf catches it and passes std::current_exception.
 * Per the cases, a full stop is added after a letter, a bracket-free word or an ellipsis, but not
 * after an existing stop, a closing bracket or a hyphen, nor to empty text. An abort, subclasses
 * included, yields no text at all.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/ExceptionText.h"
#include "base/Exceptions.h"

namespace {

struct TextCase {
    const char* label;
    std::function<void()> raise;
    std::optional<std::string> shown;
};

// Reports a test failure when raise throws nothing. That nullopt is then distinct from an abort's
// nullopt only through the failure mark.
std::optional<std::string> TextOf(const std::function<void()>& raise)
{
    try {
        raise();
    } catch (...) {
        return ShownExceptionText(std::current_exception());
    }
    ADD_FAILURE() << "nothing was raised";
    return std::nullopt;
}

// A subclass shows that aborts are recognised through the type hierarchy, not by exact type.
class EQuietAbort : public EAbort {};

// The words every front end shows for a failure.
TEST(ExceptionText, EachKindOfFailureWithTheFullStopRule)
{
    const TextCase cases[] = {
        {"convert", [] { throw EConvertError("'abc' is not a valid integer value"); },
         "'abc' is not a valid integer value."},
        {"open", [] { throw EFOpenError("/photos/a.jpg"); }, "Cannot open file /photos/a.jpg."},
        {"jpeg", [] { throw EJPEG(52); }, "JPEG error #52."},
        {"resources", [] { throw EOutOfResources(); }, "Out of system resources."},
        {"write", [] { throw EWriteError("/p/a_thumb.JPG", "No space left on device"); },
         "Cannot write file /p/a_thumb.JPG: No space left on device."},
        {"ends in a stop", [] { throw Exception("Done."); }, "Done."},
        {"ends in a bracket", [] { throw Exception("odd (x)"); }, "odd (x)"},
        {"empty", [] { throw Exception(""); }, ""},
        {"standard", [] { throw std::runtime_error("disk on fire"); }, "disk on fire."},
        {"allocation", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"unknown", [] { throw 42; }, "An unknown error has occurred."},
        {"abort", [] { throw EAbort(); }, std::nullopt},
        {"abort's subclass", [] { throw EQuietAbort(); }, std::nullopt},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TextOf(c.raise), c.shown);
    }
    // The ellipsis is a UTF-8 byte sequence, and the stop goes after all of it.
    EXPECT_EQ(FullStopText("a\xe2\x80\xa6"), "a\xe2\x80\xa6.");
    EXPECT_EQ(FullStopText("a-"), "a-");
}

}  // namespace
