#include "memory/MemoryBudget.h"

// Apart from the system's figure (MemoryBudget.cpp), so that tests can stand in for the system at link time.
std::uint64_t AvailableMemoryBytes()
{
    return SystemMemoryBytes();
}
