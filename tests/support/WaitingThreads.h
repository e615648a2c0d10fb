#pragma once

#include <cstddef>

// How many threads are blocked in std::condition_variable::wait right now: in the code under test, the
// reservations waiting for room. Targets that use it link with the wrap of that function (the link option of the
// test_waiting_threads library), so every wait the program's code makes is counted on its way through.
std::size_t WaitingThreads();
