#include <map>

#include "ThumbFixture.h"
#include "cli/Shard.h"

namespace {

// FNV-1a's published 64-bit test values: the part of a path is the same on every machine and in every release.
TEST(Shard, APathsPartIsItsFnv1aHashModuloTheCount)
{
    struct Case {
        const char* path;
        std::uint64_t hash;
    };
    const Case cases[] = {{"", 0xcbf29ce484222325u}, {"a", 0xaf63dc4c8601ec8cu}, {"foobar", 0x85944171f73967e8u}};
    for (const Case& c : cases)
        for (const std::uint32_t count : {1u, 2u, 3u, 7u, 1000u, 1000000u}) {
            SCOPED_TRACE(std::string(c.path) + " of " + std::to_string(count));
            EXPECT_EQ(ShardOf(c.path, count), c.hash % count);
        }
}

TEST(Shard, ReadsKOfNAndNothingElse)
{
    struct Case {
        const char* text;
        bool read;
        std::uint32_t index;
        std::uint32_t count;
    };
    const Case cases[] = {{"0/1", true, 0, 1},        {"1/2", true, 1, 2},
                          {"06/07", true, 6, 7},      {"999999/1000000", true, 999999, 1000000},
                          {"0/1000001", false, 0, 0}, {"2/2", false, 0, 0},
                          {"0/0", false, 0, 0},       {"1", false, 0, 0},
                          {"", false, 0, 0},          {"/", false, 0, 0},
                          {"+1/2", false, 0, 0},      {"1/+2", false, 0, 0},
                          {"1 /2", false, 0, 0},      {"0x1/2", false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Shard> shard = ReadShard(c.text);
        ASSERT_EQ(shard.has_value(), c.read);
        if (shard) {
            EXPECT_EQ(shard->index, c.index);
            EXPECT_EQ(shard->count, c.count);
        }
    }
}

class Shards : public ThumbFixture {};

// N tasks with K = 0 ... N-1 make every file exactly once, whatever the order of the arguments and the jobs,
// and the files are the ones a run without shards makes.
TEST_F(Shards, TheTasksOfAllPartsMakeEveryThumbnailExactlyOnce)
{
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::string name = (i % 3 == 0 ? "b/" : "a/") + std::string("p") + std::to_string(i) + ".jpg";
        Photo(name, fixtures::Recipe(40 + i, 30));
        names.push_back(name);
    }
    ASSERT_EQ(Thumb({"-q", "-s", "16", Path("a"), Path("b")}).status, 0);
    std::map<std::string, std::vector<std::uint8_t>> whole;
    for (const std::string& name : names) {
        const std::string thumbnail = Path(name.substr(0, name.size() - 4) + "_thumb.JPG");
        whole[thumbnail] = fixtures::ReadFileBytes(thumbnail);
        ASSERT_FALSE(whole[thumbnail].empty());
        std::remove(thumbnail.c_str());
    }

    for (const std::uint32_t count : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(count);
        std::map<std::string, int> made;
        for (std::uint32_t index = 0; index < count; ++index) {
            const std::string shard = std::to_string(index) + "/" + std::to_string(count);
            // Each task is started differently: the parts must not depend on it.
            const std::vector<std::string> args =
                index % 2 == 0
                    ? std::vector<std::string>{"-q", "-s", "16", "-j", "1", "--shard", shard, Path("a"), Path("b")}
                    : std::vector<std::string>{"-q", "-s", "16", "-j", "3", Path("b"), Path("a"), "--shard=" + shard};
            ASSERT_EQ(Thumb(args).status, 0) << shard;
            for (const auto& [thumbnail, bytes] : whole) {
                const std::vector<std::uint8_t> found = fixtures::ReadFileBytes(thumbnail);
                if (found.empty())
                    continue;
                EXPECT_EQ(found, bytes) << thumbnail;
                ++made[thumbnail];
                std::remove(thumbnail.c_str());
            }
        }
        EXPECT_EQ(made.size(), whole.size());
        for (const auto& [thumbnail, times] : made)
            EXPECT_EQ(times, 1) << thumbnail;
        if (count > 1) {
            // Not all in one part: the hash spreads the files.
            int parts = 0;
            for (std::uint32_t index = 0; index < count; ++index) {
                int inPart = 0;
                for (const std::string& name : names)
                    inPart += ShardOf(Path(name), count) == index;
                parts += inPart > 0;
            }
            EXPECT_GT(parts, 1);
        }
    }
}

}  // namespace
