#include <signal.h>
#include <unistd.h>

#include <cstdlib>

// Preloaded into tolvaner-thumb (LD_PRELOAD): sends the program the signal TOLVANER_TEST_EARLY_SIGNAL names while
// its libraries start, before its main runs, as a signal that comes in the program's first milliseconds does. It
// goes to the whole process, as one from kill(1) does, so that any thread that waits for it may take it.
namespace {

[[gnu::constructor]] void SendEarlySignal()
{
    if (const char* number = std::getenv("TOLVANER_TEST_EARLY_SIGNAL"))
        kill(getpid(), std::atoi(number));
}

}  // namespace
