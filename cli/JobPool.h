#pragma once

#include <cstddef>
#include <functional>
#include <vector>

// How many files to make at once when the command line does not say: the processors the program may run on.
int DefaultJobs();

// Makes the groups of a run plan (indices of its files) on up to jobs threads, each group on one thread (make
// makes its files one after another), the groups taken in order as threads become free. make must not throw. Each
// thread computes in the program's floating-point mode, as the window's one thread does. Returns when every file is
// made.
void RunJobs(const std::vector<std::vector<std::size_t>>& groups, int jobs,
             const std::function<void(const std::vector<std::size_t>& group)>& make);
