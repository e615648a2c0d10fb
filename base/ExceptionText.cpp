/*
 * Turns a caught exception into the words shown for it and its separate detail. It rethrows the
 * stored exception and lets the order of the catches pick the case.
 */
#include "base/ExceptionText.h"

#include <new>

#include "base/Exceptions.h"

std::string FullStopText(const std::string& message)
{
    // The byte is compared unsigned, so a UTF-8 last byte lies above '.'. "Out of memory" gains a
    // stop, while endings such as '.', ')' or '!' lie at or below it and are left.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

std::optional<std::string> ShownExceptionText(std::exception_ptr error)
{
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const EAbort&) {
        return std::nullopt;
    } catch (const Exception& e) {
        message = e.Message();
    } catch (const std::bad_alloc&) {
        message = EOutOfMemory().Message();
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "An unknown error has occurred";
    }
    return FullStopText(message);
}

std::string ExceptionDetail(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        return e.Detail();
    } catch (...) {
        return {};
    }
}
