#include <gtest/gtest.h>

#include <QApplication>

namespace {

// What a run that passed but skipped a case returns: CTest reports it as skipped (SKIP_RETURN_CODE), so a case
// that could not run here never shows as passed. A run with a failure keeps GoogleTest's own status.
constexpr int kSkippedStatus = 77;

}  // namespace

// One QApplication per test process; headless unless the caller chose a platform.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    if (status == 0 && ::testing::UnitTest::GetInstance()->skipped_test_count() > 0)
        return kSkippedStatus;
    return status;
}
