#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <cstdlib>

#include "JpegFixtures.h"
#include "XDisplay.h"

namespace {

// Mean absolute difference of two images' red, green and blue over the first one's size.
double MeanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The whole program in a real X server, driven by synthetic mouse and keyboard input: a size typed into the
// box, the button pressed, a path typed into the open-file dialog, the confirmation dismissed.
TEST(Session, MakesAThumbnailAsAPersonWould)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("holiday photo.jpg"));
    // Smooth colours, so that the thumbnail file, lossy as it is, stays close to the preview's pixels.
    fixtures::JpegRecipe recipe = fixtures::Recipe(800, 600);
    recipe.pixel = [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(x * 255 / 799);
        rgb[1] = static_cast<std::uint8_t>(y * 255 / 599);
        rgb[2] = static_cast<std::uint8_t>(255 - (x + y) * 255 / 1398);
    };
    fixtures::WriteFileBytes(source.toStdString(), fixtures::MakeJpeg(recipe));

    XDisplay display;
    ASSERT_TRUE(display.Running()) << "Xvfb could not be started (is the xvfb package installed?)";
    QProcess program;
    ASSERT_TRUE(display.Launch(program, QStringLiteral(TOLVANER_EXECUTABLE)));

    const unsigned long window = display.WaitForWindow("Tolvane", 30000);
    ASSERT_NE(window, 0ul);

    // Into the size box: select what it holds and type over it.
    ASSERT_TRUE(display.ClickAt(window, 116, 18));
    ASSERT_TRUE(display.Xdo({"key", "ctrl+a"}));
    ASSERT_TRUE(display.Xdo({"type", "--delay", "20", "320"}));
    ASSERT_TRUE(display.ClickAt(window, 112, 52));

    const unsigned long dialog = display.WaitForWindow("Open", 30000);
    ASSERT_NE(dialog, 0ul) << "the open-file dialog did not appear";
    const unsigned long confirmation = display.ChooseInOpenDialog(dialog, source, "Tolvaner");
    ASSERT_NE(confirmation, 0ul) << "no confirmation appeared";

    const QString output = dir.filePath(QStringLiteral("holiday photo_thumb.JPG"));
    ASSERT_TRUE(QFileInfo::exists(output)) << "the thumbnail file is there when the confirmation shows";
    const fixtures::Decoded thumbnail = fixtures::DecodeJpeg(fixtures::ReadFileBytes(output.toStdString()));
    EXPECT_EQ(thumbnail.width, 320);
    EXPECT_EQ(thumbnail.height, 240);

    // The window shows the thumbnail at (8, 72), cut off where the client area ends.
    const QImage client = display.GrabWhen(
        window, [](const QImage& image) { return image.size() == QSize(350, 350); }, 10000);
    ASSERT_EQ(client.size(), QSize(350, 350)) << "the window is 320 + 30 square";
    QImage expected(thumbnail.pixels.data(), thumbnail.width, thumbnail.height, thumbnail.width * 3,
                    QImage::Format_RGB888);
    const QImage shown = client.copy(8, 72, 320, 240);
    EXPECT_LT(MeanDifference(expected, shown), 3.0) << "the preview shows the thumbnail";

    EXPECT_TRUE(display.Dismiss(confirmation, "Tolvaner")) << "Enter dismisses the confirmation";

    display.SendDeleteWindow(window);
    ASSERT_TRUE(program.waitForFinished(30000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"holiday photo.jpg", "holiday photo_thumb.JPG"}));
}

}  // namespace
