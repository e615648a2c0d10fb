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
    std::size_t waiting = 0;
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

}  // namespace

TMemoryReservation::TMemoryReservation(std::uint64_t bytes) : owner_(std::this_thread::get_id())
{
    Ledger& ledger = TheLedger();
    std::unique_lock<std::mutex> lock(ledger.mutex);
    for (;;) {
        const auto own = ledger.held.find(owner_);
        const std::uint64_t others = ledger.total - (own == ledger.held.end() ? 0 : own->second);
        // The budget is read again at every try: what the system has to spare changes as other work ends.
        if (SaturatingSum(bytes, others) <= AvailableMemoryBytes())
            break;
        if (others == 0)
            throw EOutOfResources();
        ++ledger.waiting;
        ledger.released.wait(lock);
        --ledger.waiting;
    }
    ledger.held[owner_] += bytes;
    ledger.total += bytes;
    bytes_ = bytes;
}

TMemoryReservation::~TMemoryReservation()
{
    Release();
}

TMemoryReservation::TMemoryReservation(TMemoryReservation&& other) noexcept
    : bytes_(other.bytes_), owner_(other.owner_)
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

std::size_t TMemoryReservation::Waiting()
{
    Ledger& ledger = TheLedger();
    const std::lock_guard<std::mutex> lock(ledger.mutex);
    return ledger.waiting;
}
