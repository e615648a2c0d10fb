#include "memory/MemoryReservation.h"

#include <condition_variable>
#include <limits>
#include <map>
#include <mutex>

#include "base/Exceptions.h"
#include "memory/MemoryBudget.h"

namespace {

struct Ledger {
    std::mutex mutex;
    std::condition_variable released;
    // Bytes held per thread, and their sum; threads holding nothing have no entry.
    std::map<std::thread::id, std::uint64_t> held;
    std::uint64_t total = 0;
};

// Never destroyed, so that a picture released while the program exits still finds it.
Ledger& TheLedger()
{
    static Ledger* const ledger = new Ledger;
    return *ledger;
}

std::uint64_t SaturatingSum(std::uint64_t a, std::uint64_t b)
{
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

enum class Fit { Fits, MustWait };

// Whether a share of bytes fits beside the other threads' reservations now; raises when it never will. mine is
// what the calling thread holds that the share already counts. Called with the ledger locked.
Fit FitBesideOthers(const Ledger& ledger, std::thread::id owner, std::uint64_t mine, std::uint64_t bytes)
{
    const auto own = ledger.held.find(owner);
    const std::uint64_t others = ledger.total - (own == ledger.held.end() ? 0 : own->second);
    // The budget leaves out what this process has taken since it started, so it reads the same whatever the
    // other threads hold at the moment; it is read again at every try, as the rest of the system changes.
    const std::uint64_t budget = AvailableMemoryBytes();
    const std::uint64_t share = SaturatingSum(mine, bytes);
    if (share > budget)
        throw EOutOfResources();
    return SaturatingSum(share, others) <= budget ? Fit::Fits : Fit::MustWait;
}

void Enter(Ledger& ledger, std::thread::id owner, std::uint64_t bytes)
{
    ledger.held[owner] += bytes;
    ledger.total += bytes;
}

}  // namespace

TMemoryReservation::TMemoryReservation(std::uint64_t bytes) : owner_(std::this_thread::get_id())
{
    if (bytes == 0)
        return;
    Ledger& ledger = TheLedger();
    std::unique_lock<std::mutex> lock(ledger.mutex);
    while (FitBesideOthers(ledger, owner_, 0, bytes) == Fit::MustWait)
        ledger.released.wait(lock);
    Enter(ledger, owner_, bytes);
    bytes_ = bytes;
}

bool TMemoryReservation::TryGrow(std::uint64_t bytes)
{
    if (bytes == 0)
        return true;
    Ledger& ledger = TheLedger();
    const std::lock_guard<std::mutex> lock(ledger.mutex);
    if (bytes_ == 0)
        owner_ = std::this_thread::get_id();
    if (FitBesideOthers(ledger, owner_, bytes_, bytes) == Fit::MustWait)
        return false;
    Enter(ledger, owner_, bytes);
    bytes_ = SaturatingSum(bytes_, bytes);
    return true;
}

TMemoryReservation::~TMemoryReservation()
{
    Release();
}

TMemoryReservation::TMemoryReservation(TMemoryReservation&& other) noexcept : bytes_(other.bytes_), owner_(other.owner_)
{
    other.bytes_ = 0;
}

TMemoryReservation& TMemoryReservation::operator=(TMemoryReservation&& other) noexcept
{
    if (this != &other) {
        Release();
        bytes_ = other.bytes_;
        owner_ = other.owner_;
        other.bytes_ = 0;
    }
    return *this;
}

void TMemoryReservation::Release() noexcept
{
    if (bytes_ == 0)
        return;
    Ledger& ledger = TheLedger();
    {
        const std::lock_guard<std::mutex> lock(ledger.mutex);
        const auto own = ledger.held.find(owner_);
        own->second -= bytes_;
        if (own->second == 0)
            ledger.held.erase(own);
        ledger.total -= bytes_;
    }
    bytes_ = 0;
    ledger.released.notify_all();
}
