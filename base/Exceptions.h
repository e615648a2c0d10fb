#pragma once

#include <exception>
#include <string>

// The exception classes of the component layer: one class per kind of failure, each carrying the exact text
// the user is shown. Only the application's exception display catches them.

class Exception : public std::exception {
public:
    explicit Exception(std::string message, std::string detail = {})
        : message_(std::move(message)), detail_(std::move(detail))
    {
    }
    const std::string& Message() const noexcept { return message_; }
    // Why, in the system's or libjpeg's own words ("No such file or directory"); empty when there is nothing to
    // add. Never part of the shown text: the window's messages stay as they are, the command line adds it.
    const std::string& Detail() const noexcept { return detail_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
    std::string detail_;
};

// Silent: the exception display shows nothing for it.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
};

class EConvertError : public Exception {
public:
    using Exception::Exception;
};

class EStreamError : public Exception {
public:
    using Exception::Exception;
};

class EFOpenError : public EStreamError {
public:
    explicit EFOpenError(const std::string& fileName, std::string detail = {})
        : EStreamError("Cannot open file " + fileName, std::move(detail))
    {
    }
};

class EFCreateError : public EStreamError {
public:
    explicit EFCreateError(const std::string& fileName, std::string detail = {})
        : EStreamError("Cannot create file " + fileName, std::move(detail))
    {
    }
};

class EReadError : public EStreamError {
public:
    explicit EReadError(std::string detail = {}) : EStreamError("Stream read error", std::move(detail)) {}
};

// A write that failed or fell short, with the path and the system's reason.
class EWriteError : public EStreamError {
public:
    EWriteError(const std::string& fileName, const std::string& reason)
        : EStreamError("Cannot write file " + fileName + ": " + reason)
    {
    }
};

// The in-memory copy of a file (or an encoded picture) could not grow to the size it needs.
class EMemoryStreamError : public EStreamError {
public:
    EMemoryStreamError() : EStreamError("Out of memory while expanding memory stream") {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}

protected:
    using Exception::Exception;
};

class EOutOfResources : public EOutOfMemory {
public:
    EOutOfResources() : EOutOfMemory("Out of system resources") {}
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

class EJPEG : public EInvalidGraphic {
public:
    // detail: libjpeg's own message for the error ("Not a JPEG file: starts with 0x89 0x50").
    explicit EJPEG(int code, std::string detail = {})
        : EInvalidGraphic("JPEG error #" + std::to_string(code), std::move(detail)), code_(code)
    {
    }
    int Code() const noexcept { return code_; }

private:
    int code_;
};

class EMathError : public Exception {
public:
    using Exception::Exception;
};

class EZeroDivide : public EMathError {
public:
    EZeroDivide() : EMathError("Floating point division by zero") {}
};

class EInvalidOp : public EMathError {
public:
    EInvalidOp() : EMathError("Invalid floating point operation") {}
};
