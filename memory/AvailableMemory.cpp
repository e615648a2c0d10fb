#include <algorithm>

#include "memory/MemoryBudget.h"
#include "memory/ReservedWork.h"

// Apart from the system's figure (MemoryBudget.cpp), so that tests can stand in for the system at link time.
std::uint64_t AvailableMemoryBytes()
{
    // Within work reserved whole, its share was checked against the budget when it was granted.
    return std::max(SystemMemoryBytes(), TReservedWork::CurrentBytes());
}
