/*
 * Tests SystemMemoryBytes, the memory budget, against fake /proc and /sys trees. A wrapped fopen
 * moves those reads under fakeRoot, and every case runs in a forked child, so anything the budget
 * reads once comes from that case's files and never reaches the test process. The budget takes
 * half of MemAvailable and half of the room under each memory cgroup limit, v2 or v1, counting
 * inactive file cache as free. The smallest of these wins, and the process's address-space limit
 * then bounds the result.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "memory/MemoryBudget.h"

// The files the budget reads (/proc, /sys) are read under fakeRoot while it is set: the test target links with
// --wrap=fopen, so every file the memory library opens comes here first.
namespace {
// Empty means every read goes to the real files; it is set only inside forked children.
std::string fakeRoot;
}  // namespace

// Under --wrap=fopen the linker binds this name to the library's own fopen, which the wrapper
// needs to open anything at all.
extern "C" std::FILE* __real_fopen(const char* path, const char* mode);

extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode)
{
    const std::string name = path;
    // rfind(prefix, 0) == 0 is a prefix test, so only absolute /proc/ and /sys/ paths move. For
    // example, "/proc/meminfo" with fakeRoot "/tmp/r" opens "/tmp/r/proc/meminfo".
    if (!fakeRoot.empty() && (name.rfind("/proc/", 0) == 0 || name.rfind("/sys/", 0) == 0))
        return __real_fopen((fakeRoot + name).c_str(), mode);
    return __real_fopen(path, mode);
}

namespace {

// The budget the program would see with the files under root, as a child process sees it: what the budget reads
// once (which cgroups are limited, the process's first footprint) is then read from these files too.
std::uint64_t BudgetUnder(const std::string& root)
{
    // The pipe carries the eight-byte figure from the child back to the parent.
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 0;
    const pid_t child = fork();
    if (child == 0) {
        fakeRoot = root;
        const std::uint64_t bytes = SystemMemoryBytes();
        const ssize_t written = write(pipeEnds[1], &bytes, sizeof bytes);
        _exit(written == sizeof bytes ? 0 : 1);
    }
    // The parent closes its write end, so the read sees end of file instead of blocking if the
    // child exits without writing.
    close(pipeEnds[1]);
    std::uint64_t bytes = 0;
    const ssize_t got = read(pipeEnds[0], &bytes, sizeof bytes);
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A short read gives 0.
    return got == sizeof bytes ? bytes : 0;
}

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;
constexpr std::uint64_t GiB = std::uint64_t(1) << 30;
// The figure the budget gives when nothing bounds it.
constexpr std::uint64_t kNoBound = std::numeric_limits<std::uint64_t>::max();

using Files = std::vector<std::pair<std::string, std::string>>;

// /proc/meminfo with MemAvailable of 8 GiB; the budget's share of it is 4 GiB.
const std::pair<std::string, std::string> kMeminfo8GiB{
    "proc/meminfo", "MemTotal:       16777216 kB\nMemFree:         1048576 kB\nMemAvailable:    8388608 kB\n"};

// The files are paths relative to the fake root, paired with their contents.
struct BudgetCase {
    const char* name;
    Files files;
    std::uint64_t expected;  // before the process's own address-space limit
};

void Write(const QString& root, const Files& files)
{
    // A failed ASSERT in this helper returns from Write only; the failure is still recorded
    // against the test.
    for (const auto& [path, content] : files) {
        const QString full = root + "/" + QString::fromStdString(path);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(full).path()));
        QFile file(full);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
    }
}

std::string Bytes(std::uint64_t n)
{
    // Written as decimal with a newline, as the cgroup files hold them.
    return std::to_string(n) + "\n";
}

// Example "the tighter of two limits": the own cgroup gives (3 GiB − 1 GiB)/2 = 1 GiB, the slice
// gives (2 GiB − 1536 MiB)/2 = 256 MiB, and MemAvailable gives 4 GiB, so the figure is 256 MiB.
TEST(MemoryBudget, HalfOfMemAvailableAndOfTheRoomLeftInTheMemoryCgroup)
{
    // The "0::" line names this folder under sys/fs/cgroup; its parent slice is checked as well.
    const std::string v2 = "sys/fs/cgroup/user.slice/app.scope/";
    const std::string v2Slice = "sys/fs/cgroup/user.slice/";
    const std::string v1 = "sys/fs/cgroup/memory/docker/abc/";
    // Inactive file cache is added back: (2 GiB − 1536 MiB + 768 MiB)/2 = 640 MiB. For v1,
    // total_inactive_file counts rather than inactive_file: (1 GiB − 200 MiB + 100 MiB)/2 = 462
    // MiB, where inactive_file would give 412 MiB. Missing, non-numeric or out-of-namespace
    // entries set no bound, and with nothing readable the figure is kNoBound.
    const BudgetCase cases[] = {
        {"no cgroup limit: half of MemAvailable",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", "max\n"},
          {v2 + "memory.current", Bytes(GiB)},
          {v2Slice + "memory.max", "max\n"}},
         4 * GiB},
        {"limit on the process's own cgroup",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(2 * GiB)},
          {v2 + "memory.current", Bytes(512 * MiB)}},
         768 * MiB},
        {"limit on the slice above it",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", "max\n"},
          {v2 + "memory.current", Bytes(100 * MiB)},
          {v2Slice + "memory.max", Bytes(GiB)},
          {v2Slice + "memory.current", Bytes(256 * MiB)}},
         384 * MiB},
        {"the tighter of two limits",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(3 * GiB)},
          {v2 + "memory.current", Bytes(GiB)},
          {v2Slice + "memory.max", Bytes(2 * GiB)},
          {v2Slice + "memory.current", Bytes(1536 * MiB)}},
         256 * MiB},
        {"in use above the limit: nothing",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(GiB)},
          {v2 + "memory.current", Bytes(1280 * MiB)}},
         0},
        {"inactive file cache counts as free",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(2 * GiB)},
          {v2 + "memory.current", Bytes(1536 * MiB)},
          {v2 + "memory.stat", "anon 536870912\nfile 1073741824\nactive_file 268435456\ninactive_file 805306368\n"}},
         640 * MiB},
        {"memory.current missing: the whole limit",
         {kMeminfo8GiB, {"proc/self/cgroup", "0::/user.slice/app.scope\n"}, {v2 + "memory.max", Bytes(GiB)}},
         512 * MiB},
        {"/proc/self/cgroup missing", {kMeminfo8GiB, {v2 + "memory.max", Bytes(GiB)}}, 4 * GiB},
        {"the cgroup's files missing", {kMeminfo8GiB, {"proc/self/cgroup", "0::/user.slice/app.scope\n"}}, 4 * GiB},
        {"a container's own cgroup at the root of its hierarchy",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/\n"},
          {"sys/fs/cgroup/memory.max", Bytes(GiB)},
          {"sys/fs/cgroup/memory.current", Bytes(768 * MiB)}},
         128 * MiB},
        {"MemAvailable missing",
         {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(GiB)},
          {v2 + "memory.current", Bytes(0)}},
         512 * MiB},
        {"nothing readable", {}, kNoBound},
        {"MemAvailable tighter than the cgroup",
         {{"proc/meminfo", "MemAvailable:    1048576 kB\n"},
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", Bytes(4 * GiB)},
          {v2 + "memory.current", Bytes(0)}},
         512 * MiB},
        {"cgroup v1 limit",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "5:cpu,cpuacct:/docker/abc\n4:memory:/docker/abc\n"},
          {v1 + "memory.limit_in_bytes", Bytes(GiB)},
          {v1 + "memory.usage_in_bytes", Bytes(200 * MiB)},
          {v1 + "memory.stat", "cache 104857600\ninactive_file 1048576\ntotal_inactive_file 104857600\n"}},
         462 * MiB},
        {"cgroup v1 limit never set",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "4:memory:/docker/abc\n"},
          {v1 + "memory.limit_in_bytes", "9223372036854771712\n"},
          {v1 + "memory.usage_in_bytes", Bytes(5 * GiB)}},
         4 * GiB},
        {"cgroup v1 seen from inside a container: its path on the host is not there",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "4:memory:/docker/abc\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", Bytes(2 * GiB)},
          {"sys/fs/cgroup/memory/memory.usage_in_bytes", Bytes(GiB)}},
         512 * MiB},
        {"v1 and v2 side by side: the tighter",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "4:memory:/docker/abc\n0::/user.slice/app.scope\n"},
          {v1 + "memory.limit_in_bytes", Bytes(3 * GiB)},
          {v1 + "memory.usage_in_bytes", Bytes(0)},
          {v2 + "memory.max", Bytes(GiB)},
          {v2 + "memory.current", Bytes(0)}},
         512 * MiB},
        {"a cgroup outside the namespace says nothing about its limits",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/../other.scope\n"},
          {"sys/fs/cgroup/memory.max", Bytes(GiB)},
          {"sys/fs/cgroup/memory.current", Bytes(0)}},
         4 * GiB},
        {"limit files that are no number",
         {kMeminfo8GiB,
          {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
          {v2 + "memory.max", "-1\n"},
          {v2Slice + "memory.max", "99999999999999999999999\n"}},
         4 * GiB},
    };

    // The process's own address-space limit bounds every figure; tests normally run without one.
    rlimit addressSpace{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &addressSpace), 0);
    // RLIM_INFINITY becomes kNoBound, so the min below leaves each expected figure unchanged.
    const std::uint64_t bound = addressSpace.rlim_cur == RLIM_INFINITY ? kNoBound : addressSpace.rlim_cur;

    for (const BudgetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, removed when the iteration ends.
        QTemporaryDir root;
        Write(root.path(), c.files);
        EXPECT_EQ(BudgetUnder(root.path().toStdString()), std::min(c.expected, bound));
    }
}

// Under an address-space limit only what is left of it can be had: the libraries, the threads' stacks and malloc
// arenas and the other jobs' pictures are mapped already. Checked in a child process, which alone takes the limit.
TEST(MemoryBudget, AnAddressSpaceLimitCountsWhatIsMappedAlready)
{
    // The page size turns statm's page counts into bytes.
    const std::uint64_t pageSize = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &now), 0);
    // Far above what the process maps, so that the child can still work; tests run without a limit of their own.
    const std::uint64_t cap = std::uint64_t(1) << 46;
    // A process can raise its soft limit only up to the hard limit.
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < cap)
        GTEST_SKIP() << "the address-space limit cannot be raised to 64 TiB";
    struct Case {
        const char* name;
        std::uint64_t mappedPages;
        std::uint64_t expected;
    };
    // The first statm field is read as mapped pages, and what is left under the cap is not halved.
    // Leaving 100 MiB gives 100 MiB, below MemAvailable's 4 GiB. One page over the cap gives 0.
    // One page mapped leaves almost 64 TiB, so MemAvailable's 4 GiB decides.
    const Case cases[] = {
        {"all but 100 MiB mapped", (cap - 100 * MiB) / pageSize, 100 * MiB},
        {"more than the limit mapped", cap / pageSize + 1, 0},
        {"little mapped: MemAvailable decides", 1, 4 * GiB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir root;
        // Only the first statm field varies between cases; the others stay fixed.
        Write(root.path(), {kMeminfo8GiB, {"proc/self/statm", std::to_string(c.mappedPages) + " 100 50 1 0 10 0\n"}});
        const std::string rootPath = root.path().toStdString();
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Only the soft limit drops to the cap; the hard limit is kept.
            const rlimit limit{cap, now.rlim_max};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(2);
            fakeRoot = rootPath;
            // Exit status 0 means the budget matched the case's figure.
            _exit(SystemMemoryBytes() == c.expected ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: another figure; 2: the limit could not be set";
    }
}

}  // namespace
