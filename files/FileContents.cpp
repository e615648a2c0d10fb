#include "files/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>

#include "base/Exceptions.h"
#include "memory/MemoryBudget.h"
#include "memory/MemoryReservation.h"

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

std::string Reason(int error)
{
    return std::generic_category().message(error);
}

// Reads are split so that one call never asks for more than the kernel hands out at once.
constexpr std::size_t kMaxReadBytes = std::size_t(1) << 30;

std::vector<std::uint8_t> ReadFile(const std::string& fileName, TFileIdentity& identity,
                                   TMemoryReservation* reservation)
{
    // Non-blocking, so that opening a FIFO returns at once and is refused below instead of waiting for a writer.
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw EFOpenError(fileName, Reason(errno));
    const FileDescriptor file(fd);
    struct stat status {};
    if (::fstat(file.Get(), &status) != 0)
        throw EFOpenError(fileName, Reason(errno));
    if (S_ISDIR(status.st_mode))
        throw EFOpenError(fileName, Reason(EISDIR));
    if (!S_ISREG(status.st_mode))
        throw EFOpenError(fileName, "Not a regular file");
    identity = IdentityOf(status);

    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size > std::numeric_limits<std::size_t>::max())
        throw EMemoryStreamError();
    if (!reservation) {
        if (size > AvailableMemoryBytes())
            throw EMemoryStreamError();
    } else if (size > reservation->Bytes()) {
        // Nothing of this file is allocated yet, so the share can be given back and asked for anew at its size
        // without holding memory while waiting.
        reservation->Release();
        try {
            *reservation = TMemoryReservation(size);
        } catch (const EOutOfResources&) {
            throw EMemoryStreamError();
        }
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        throw EMemoryStreamError();
    } catch (const std::length_error&) {
        throw EMemoryStreamError();
    }

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = ::read(file.Get(), bytes.data() + done, std::min(bytes.size() - done, kMaxReadBytes));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            throw EReadError(Reason(errno));
        if (count == 0)
            throw EReadError("The file is shorter than its size says");
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

}  // namespace

std::vector<std::uint8_t> ReadFileContents(const std::string& fileName)
{
    TFileIdentity ignored;
    return ReadFile(fileName, ignored, nullptr);
}

std::vector<std::uint8_t> ReadFileContents(const std::string& fileName, TFileIdentity& identity)
{
    return ReadFile(fileName, identity, nullptr);
}

std::vector<std::uint8_t> ReadFileContents(const std::string& fileName, TFileIdentity& identity,
                                           TMemoryReservation& reservation)
{
    return ReadFile(fileName, identity, &reservation);
}
