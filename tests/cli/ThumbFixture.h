#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <set>
#include <string>
#include <vector>

#include "JpegFixtures.h"
#include "ThumbProcess.h"

// A folder of its own per test, with photographs made by recipe, and the program run on it.
class ThumbFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // QTemporaryDir cannot remove names that are not UTF-8; the standard library takes them as bytes.
    void TearDown() override;

    std::string Path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }
    // Writes a generated JPEG (or any bytes) and returns its path; folders on the way are made.
    std::string Photo(const std::string& name, const fixtures::JpegRecipe& recipe);
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes);
    void Folder(const std::string& name);

    // Every entry under the test's folder, relative to it, folders ending in "/".
    std::set<std::string> Listing() const;

    // The size of the picture a file decodes to (libjpeg's own decoding); 0 x 0 when it is no whole JPEG.
    static std::pair<int, int> SizeOf(const std::string& path);

    QTemporaryDir dir;
};

ThumbRun Thumb(const std::vector<std::string>& args, const std::string& input = "");

// Whether text is the summary line that begins with head ("Made 2 thumbnails, 1 failed, in ") and ends with a
// time in seconds with one decimal ("12.4 s") and a line end.
bool IsSummary(const std::string& text, const std::string& head);

// A picture of fine detail in every channel, whose encoded size grows with the quality, and in which sampling and
// blending, a turn or a mirror give different pixels.
fixtures::JpegRecipe DetailRecipe(int width, int height);

// Quadrants red, green, blue and white on whole 8 x 8 blocks, at the highest quality, so that a turn, a mirror or a
// cut shows in which colour lands where.
fixtures::JpegRecipe QuadrantsRecipe(int width, int height, fixtures::Coding coding = fixtures::Coding::Baseline);
