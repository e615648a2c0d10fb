#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "JpegEdits.h"
#include "ThumbFixture.h"

// tolvaner-thumb under real memory limits: a memory cgroup of the test's own (cgroup v1's memory hierarchy, or a
// cgroup v2 subtree the test may write), and an address-space limit. What a run makes depends on the limit and on
// each photograph's own need only: not on -j, on the order of the files, or on the run.

namespace {

constexpr std::uint64_t MiB = std::uint64_t(1) << 20;

// The photographs: 4:4:4 colour, so that a progressive one's whole-picture coefficients (6 bytes a pixel) outweigh
// everything else a thumbnail holds; its full-size 24-bit bitmap adds 3 bytes a pixel.
constexpr int kWidth = 2400;
constexpr int kHeight = 1600;
constexpr std::uint64_t kPixels = std::uint64_t(kWidth) * kHeight;
constexpr std::uint64_t kCoefficients = kPixels * 6;
constexpr std::uint64_t kFullBitmap = kPixels * 3;

std::vector<std::uint8_t> Photograph(bool progressive, int orientation)
{
    fixtures::JpegRecipe recipe =
        fixtures::Recipe(kWidth, kHeight, fixtures::Colour::YCbCr,
                         progressive ? fixtures::Coding::Progressive : fixtures::Coding::Baseline);
    recipe.hSampling = 1;
    recipe.vSampling = 1;
    std::vector<std::uint8_t> file = fixtures::MakeJpeg(recipe);
    if (orientation != 1)
        file = edits::InsertAt(file, 2, edits::ExifOrientation(orientation));
    return file;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool WriteText(const std::string& path, const std::string& text)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    return written;
}

// A memory cgroup of the test's own, with no swap, removed at the end. Empty reason when it could be made.
class MemoryCgroup {
public:
    MemoryCgroup()
    {
        static int count = 0;
        const std::string name = "tolvaner-test-" + std::to_string(getpid()) + "-" + std::to_string(count++);
        struct stat status {};
        if (stat("/sys/fs/cgroup/memory/memory.limit_in_bytes", &status) == 0) {
            path_ = "/sys/fs/cgroup/memory/" + name;
            limitFiles_ = {"memory.limit_in_bytes", "memory.memsw.limit_in_bytes"};
        } else if (stat("/sys/fs/cgroup/cgroup.controllers", &status) == 0) {
            // cgroup v2: below the test's own cgroup, which must be delegated to it with the memory controller.
            std::string own = ReadText("/proc/self/cgroup");
            own = own.substr(own.find("::") + 2);
            own = own.substr(0, own.find('\n'));
            const std::string parent = "/sys/fs/cgroup" + (own == "/" ? std::string() : own);
            if (ReadText(parent + "/cgroup.subtree_control").find("memory") == std::string::npos) {
                reason_ = "the test's cgroup v2 " + parent + " does not delegate the memory controller";
                return;
            }
            path_ = parent + "/" + name;
            limitFiles_ = {"memory.max", "memory.swap.max"};
        } else {
            reason_ = "no memory cgroup hierarchy is mounted";
            return;
        }
        if (mkdir(path_.c_str(), 0755) != 0) {
            reason_ = "cannot make " + path_ + ": " + std::strerror(errno);
            path_.clear();
        }
    }
    ~MemoryCgroup()
    {
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    MemoryCgroup(const MemoryCgroup&) = delete;
    MemoryCgroup& operator=(const MemoryCgroup&) = delete;

    const std::string& Reason() const { return reason_; }

    // The limit, swap included where the hierarchy counts it (a missing swap file means no swap is accounted).
    bool Limit(std::uint64_t bytes)
    {
        if (!WriteText(path_ + "/" + limitFiles_[0], std::to_string(bytes)))
            return false;
        const std::string swapFile = path_ + "/" + limitFiles_[1];
        struct stat status {};
        if (stat(swapFile.c_str(), &status) == 0)
            return WriteText(swapFile, limitFiles_[1] == "memory.swap.max" ? "0" : std::to_string(bytes));
        return true;
    }

    std::string ProcsFile() const { return path_ + "/cgroup.procs"; }

private:
    std::string path_;
    std::vector<std::string> limitFiles_;
    std::string reason_;
};

// What one run made: the files refused, with their lines, and whether the run got to its summary.
struct Outcome {
    std::map<std::string, std::string> failures;  // file name -> the text after "name: "
    int made = -1;
    bool operator==(const Outcome& other) const { return failures == other.failures && made == other.made; }
};

std::ostream& operator<<(std::ostream& out, const Outcome& outcome)
{
    out << "made " << outcome.made;
    for (const auto& [file, text] : outcome.failures)
        out << "; " << file << ": " << text;
    return out;
}

// tolvaner-thumb in folder, joined to the cgroup before it starts, or under an address-space limit.
Outcome RunLimited(const std::string& folder, const std::vector<std::string>& args, const std::string& procsFile,
                   std::uint64_t addressSpace = 0)
{
    const std::string errFile = folder + "/.stderr";
    const pid_t child = fork();
    if (child == 0) {
        if (!procsFile.empty() && !WriteText(procsFile, "0"))
            _exit(120);
        if (addressSpace != 0) {
            const rlimit limit{addressSpace, addressSpace};
            if (setrlimit(RLIMIT_AS, &limit) != 0)
                _exit(121);
        }
        const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        if (err < 0 || null < 0 || chdir(folder.c_str()) != 0 || dup2(err, 2) < 0 || dup2(null, 1) < 0 ||
            dup2(null, 0) < 0)
            _exit(122);
        std::vector<char*> argv{const_cast<char*>(ThumbExecutable())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(ThumbExecutable(), argv.data());
        _exit(123);
    }
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome;
    std::istringstream lines(ReadText(errFile));
    for (std::string line; std::getline(lines, line);) {
        int made = 0;
        if (std::sscanf(line.c_str(), "Made %d thumbnail", &made) == 1)
            outcome.made = made;
        else if (line.rfind("Made no thumbnail", 0) == 0)
            outcome.made = 0;
        else if (const std::size_t colon = line.find(": "); colon != std::string::npos)
            outcome.failures[line.substr(0, colon)] = line.substr(colon + 2);
    }
    // Clean for the next run: what one run made must not be taken for what the next made.
    for (const char* name : {"p1", "p2", "b1", "b2"})
        unlink((folder + "/" + name + "_thumb.JPG").c_str());
    return outcome;
}

class MemoryLimit : public ThumbFixture {
protected:
    void SetUp() override
    {
        ThumbFixture::SetUp();
#if defined(__SANITIZE_ADDRESS__)
        GTEST_SKIP() << "under AddressSanitizer the program's memory is mostly the sanitizer's (shadow, quarantine), "
                        "so no limit measures the program's own; the Release build runs these";
#endif
        // Half progressive, half turned by their EXIF orientation.
        File("p1.jpg", Photograph(true, 6));
        File("p2.jpg", Photograph(true, 1));
        File("b1.jpg", Photograph(false, 6));
        File("b2.jpg", Photograph(false, 1));
    }

    // The run under a memory cgroup limited to bytes; skips the test when no cgroup can be made.
    Outcome Run(const std::vector<std::string>& args, std::uint64_t bytes)
    {
        MemoryCgroup cgroup;
        if (!cgroup.Reason().empty()) {
            skipped = cgroup.Reason();
            return {};
        }
        if (!cgroup.Limit(bytes)) {
            skipped = "cannot set a memory cgroup's limit";
            return {};
        }
        return RunLimited(dir.path().toStdString(), args, cgroup.ProcsFile());
    }

    // The smallest limit, to 2 MiB, under which the run makes all four photographs.
    std::uint64_t SmallestLimitForAll(const std::vector<std::string>& args)
    {
        std::uint64_t low = 16 * MiB;  // makes no progressive photograph
        std::uint64_t high = 144 * MiB;
        while (high - low > 2 * MiB) {
            const std::uint64_t middle = (low + high) / 2 / MiB * MiB;
            (Run(args, middle).made == 4 ? high : low) = middle;
            if (!skipped.empty())
                return 0;
        }
        return high;
    }

    std::string skipped;
};

std::vector<std::string> With(std::vector<std::string> options, int jobs)
{
    options.insert(options.end(), {"-j", std::to_string(jobs), "p1.jpg", "b1.jpg", "p2.jpg", "b2.jpg"});
    return options;
}

// Where one job at a time makes all four, two at a time make them too: they wait for each other's memory instead
// of failing for what the other happens to hold.
TEST_F(MemoryLimit, MoreJobsMakeWhatOneJobMakes)
{
    const std::vector<std::string> paths[] = {{"--smooth"}, {"-a", "--smooth"}};
    for (const std::vector<std::string>& options : paths) {
        SCOPED_TRACE(testing::PrintToString(options));
        const std::uint64_t limit = SmallestLimitForAll(With(options, 1)) + 2 * MiB;
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
        for (const int jobs : {2, 4}) {
            SCOPED_TRACE(jobs);
            EXPECT_EQ(Run(With(options, jobs), limit), (Outcome{{}, 4})) << "under " << limit / MiB << " MiB";
        }
    }
}

// The one pass holds a progressive photograph's coefficients, never its full-size bitmap: a limit that leaves room
// for the first and not for both still makes it.
TEST_F(MemoryLimit, AProgressivePhotographIsMadeWhereItsOnePassFits)
{
    // The budget is half of what the cgroup leaves; the program itself takes a few MiB.
    const std::uint64_t onePass = kCoefficients + 4 * MiB;
    const std::uint64_t limit = 2 * (onePass + kFullBitmap / 2) + 8 * MiB;
    const Outcome made = Run({"-j", "1", "p2.jpg"}, limit);
    if (!skipped.empty())
        GTEST_SKIP() << skipped;
    EXPECT_EQ(made, (Outcome{{}, 1}));
}

// Under a limit that refuses the progressive photographs and makes the baseline ones, every run and every -j
// gives that outcome.
TEST_F(MemoryLimit, TheSameOutcomeOnEveryRunAndForEveryJobCount)
{
    // The budget, half of what the cgroup leaves, has room for a baseline photograph's one pass (its file, 64 rows,
    // its thumbnail and encoding: about 6 MB), not for its full-size bitmap nor for a progressive one's
    // coefficients.
    const std::uint64_t limit = kFullBitmap + 10 * MiB;
    const Outcome expected{{{"p1.jpg", "Out of system resources."}, {"p2.jpg", "Out of system resources."}}, 2};
    for (const int jobs : {1, 2, 4, 1, 2}) {
        SCOPED_TRACE(jobs);
        const Outcome outcome = Run(With({}, jobs), limit);
        if (!skipped.empty())
            GTEST_SKIP() << skipped;
        EXPECT_EQ(outcome, expected);
    }
}

// An address-space limit counts what the program has mapped before its first photograph (the executable, the
// libraries, the threads' stacks and malloc arenas) and then what each photograph's path maps: a photograph that
// fits alone is made whatever came before it.
TEST_F(MemoryLimit, UnderAnAddressSpaceLimitAPhotographThatFitsAloneIsMadeInAnyOrder)
{
    const std::string folder = dir.path().toStdString();
    File("tiny.jpg", fixtures::MakeJpeg(fixtures::Recipe(64, 48)));
    // The least address space in which the program makes a tiny photograph, to 2 MiB.
    std::uint64_t low = 16 * MiB;
    std::uint64_t high = 1024 * MiB;
    if (RunLimited(folder, {"-j", "1", "tiny.jpg"}, "", high).made != 1)
        GTEST_SKIP() << "the program does not run in 1 GiB of address space here";
    while (high - low > 2 * MiB) {
        const std::uint64_t middle = (low + high) / 2 / MiB * MiB;
        (RunLimited(folder, {"-j", "1", "tiny.jpg"}, "", middle).made == 1 ? high : low) = middle;
    }
    // Just below the least limit the tiny photograph can be made again: glibc gives a thread its own malloc arena
    // only when the room allows one, so a tighter limit can fit where a slightly larger one fails, and the search
    // can land in such a pocket. The limit taken is the least from which each larger step makes it.
    for (std::uint64_t probe = high + 2 * MiB; probe <= high + 16 * MiB; probe += 2 * MiB)
        if (RunLimited(folder, {"-j", "1", "tiny.jpg"}, "", probe).made != 1)
            high = probe + 2 * MiB;
    unlink((folder + "/tiny_thumb.JPG").c_str());
    // Room for a progressive photograph's one pass (its coefficients, its rows, the thumbnail and its encoding),
    // not for its full-size bitmap besides.
    const std::uint64_t limit = high + kCoefficients + 6 * MiB;
    const std::vector<std::vector<std::string>> orders = {
        {"p2.jpg"}, {"p2.jpg", "b2.jpg"}, {"b2.jpg", "p2.jpg"}, {"b1.jpg", "b2.jpg", "p2.jpg"}};
    for (const std::vector<std::string>& files : orders) {
        SCOPED_TRACE(testing::PrintToString(files));
        std::vector<std::string> args{"-j", "1"};
        args.insert(args.end(), files.begin(), files.end());
        EXPECT_EQ(RunLimited(folder, args, "", limit), (Outcome{{}, int(files.size())}))
            << "under " << limit / MiB << " MiB of address space";
    }
}

// Several jobs under an address-space limit: what the threads map (their stacks, and malloc arenas, which would
// each reserve 64 MiB when first used) is counted before any photograph is, so that each run with the same files
// and limit ends the same way, and a photograph is only ever refused as too large, never failed halfway.
TEST_F(MemoryLimit, UnderAnAddressSpaceLimitSeveralJobsEndTheSameWayOnEveryRun)
{
    const std::string folder = dir.path().toStdString();
    const std::vector<std::string> files{"p1.jpg", "b1.jpg", "p2.jpg", "b2.jpg"};
    for (const std::uint64_t limit : {130 * MiB, 150 * MiB, 180 * MiB, 220 * MiB}) {
        for (const int jobs : {2, 4}) {
            SCOPED_TRACE(std::to_string(limit / MiB) + " MiB, -j " + std::to_string(jobs));
            std::vector<std::string> args{"-j", std::to_string(jobs)};
            args.insert(args.end(), files.begin(), files.end());
            const Outcome first = RunLimited(folder, args, "", limit);
            for (const auto& [file, text] : first.failures)
                EXPECT_NE(text.find("Out of system resources"), std::string::npos) << file << ": " << text;
            for (int run = 0; run < 3; ++run)
                EXPECT_EQ(RunLimited(folder, args, "", limit), first);
        }
    }
}

}  // namespace
