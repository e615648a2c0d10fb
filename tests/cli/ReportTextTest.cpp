#include <gtest/gtest.h>

#include <string>

#include "cli/RunReport.h"

namespace {

TEST(ReportText, TheProgressLineFitsTheWidthGivingUpItsLastPartsFirst)
{
    // 37 files in 10 s: 3.7 files/s, 83 files left take 22.4 s.
    const std::string full = "37 of 120 files (2 failed), 3.7 files/s, 22 s left";
    struct WidthCase {
        std::size_t columns;
        std::string text;
    };
    const WidthCase cases[] = {
        {0, full},
        {full.size() + 1, full},
        {full.size(), "37 of 120 files (2 failed), 3.7 files/s"},
        {40, "37 of 120 files (2 failed), 3.7 files/s"},
        {39, "37 of 120 files (2 failed)"},
        {27, "37 of 120 files (2 failed)"},
        {26, "37 of 120 files"},
        {16, "37 of 120 files"},
        {15, "37 of 120 file"},
        {5, "37 o"},
        {2, "3"},
        {1, ""},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.columns);
        const std::string text = RunReport::ProgressText(37, 120, 2, 10.0, c.columns);
        EXPECT_EQ(text, c.text);
        if (c.columns > 0) {
            EXPECT_LT(text.size(), c.columns);
        }
    }
}

TEST(ReportText, SummaryAndInterruptionCountWhatHappened)
{
    EXPECT_EQ(RunReport::SummaryText(3, 97, 0, 1.24), "Made 3 thumbnails, 97 up to date, in 1.2 s");
    EXPECT_EQ(RunReport::SummaryText(1, 0, 0, 0.05), "Made 1 thumbnail in 0.1 s");
    EXPECT_EQ(RunReport::SummaryText(98, 0, 2, 12.4), "Made 98 thumbnails, 2 failed, in 12.4 s");
    EXPECT_EQ(RunReport::SummaryText(0, 5, 1, 2.0), "Made 0 thumbnails, 5 up to date, 1 failed, in 2.0 s");
    EXPECT_EQ(RunReport::SummaryText(3, 0, 0, 0.44, 2), "Made 3 thumbnails, 2 failed before, in 0.4 s");
    EXPECT_EQ(RunReport::SummaryText(0, 4, 1, 1.0, 6),
              "Made 0 thumbnails, 4 up to date, 1 failed, 6 failed before, in 1.0 s");
    EXPECT_EQ(RunReport::InterruptedText(5, 16, 5, 0), "Interrupted after 5 of 16 photographs; 5 thumbnails made.");
    EXPECT_EQ(RunReport::InterruptedText(1, 1, 1, 0), "Interrupted after 1 of 1 photograph; 1 thumbnail made.");
    EXPECT_EQ(RunReport::InterruptedText(9, 20, 3, 4),
              "Interrupted after 9 of 20 photographs; 3 thumbnails made, 4 up to date.");
}

}  // namespace
