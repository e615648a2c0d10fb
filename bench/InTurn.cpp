#include "bench/InTurn.h"

#include <cstdio>

void RunInTurn(const std::vector<TurnMethod*>& methods, int warmup, int runs, const std::string& label)
{
    for (int round = 0; round < warmup + runs; ++round) {
        std::fprintf(stderr, "  %s, round %d of %d\n", label.c_str(), round + 1, warmup + runs);
        for (TurnMethod* method : methods) {
            if (!method->failure.empty())
                continue;
            if (method->prepare)
                method->prepare();
            const ChildRun run = RunChild(method->argv, method->environment, true);
            if (!run.succeeded) {
                method->failure = run.failure.empty() ? "did not start" : run.failure;
                continue;
            }
            if (method->check) {
                if (std::string wrong = method->check(); !wrong.empty()) {
                    method->failure = "wrong output: " + wrong;
                    continue;
                }
            }
            if (round >= warmup)
                method->runs.push_back(run);
        }
    }
}
