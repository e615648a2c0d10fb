#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"

// One way of doing a piece of work as whole processes, taking its turn with the others round after round.
struct TurnMethod {
    std::vector<std::string> argv;
    std::vector<std::string> environment;  // changes to the inherited one, as RunChild takes them
    std::function<void()> prepare;         // before each run: takes away what an earlier run left
    std::function<std::string()> check;    // after a run that succeeded: what is wrong with its output, or ""
    std::vector<ChildRun> runs;            // the counted runs
    std::string failure;                   // why it was run no more; empty while it succeeds
};

// Runs each method once a round, in the order given, warmup + runs rounds, the warm-up rounds uncounted, so that a
// drift of the machine's speed falls on all alike. A method that fails, or whose check finds fault, keeps the
// reason in failure and is left out of the later rounds. Each round is announced on standard error with label.
void RunInTurn(const std::vector<TurnMethod*>& methods, int warmup, int runs, const std::string& label);
