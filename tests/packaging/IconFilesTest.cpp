#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdlib>

// The icons that are installed into the hicolor theme, as the generator drew them: each PNG at its size with a
// transparent background, and the scalable one a well-formed SVG document that draws the same picture.
namespace {

const QString kResources = QStringLiteral(TOLVANER_RESOURCES_DIR);

struct Icon {
    const char* file;
    int side;
};

const Icon kIcons[] = {{"tolvaner.png", 48}, {"tolvaner-128.png", 128}, {"tolvaner-256.png", 256}};

// The mean difference per channel, 0 to 255, of two images of one size, premultiplied so that colours under
// full transparency do not count.
double MeanDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 4; ++i)
            sum += std::abs(int(p[i]) - int(q[i]));
    }
    return sum / (double(x.width()) * x.height() * 4);
}

TEST(IconFiles, EachPngHasItsSideAndATransparentBackground)
{
    for (const Icon& icon : kIcons) {
        SCOPED_TRACE(icon.file);
        const QImage image(kResources + QLatin1Char('/') + QLatin1String(icon.file));
        ASSERT_EQ(image.size(), QSize(icon.side, icon.side));
        EXPECT_TRUE(image.hasAlphaChannel());
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the corner is background";
        EXPECT_EQ(qAlpha(image.pixel(icon.side / 2, icon.side / 2)), 255) << "the middle is the face";
    }
}

TEST(IconFiles, TheScalableIconIsAnSvgDocumentOfItsOwnSize)
{
    QFile file(kResources + QStringLiteral("/tolvaner.svg"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString root, viewBox, width, height;
    int elements = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (elements++ == 0) {
            root = xml.name().toString();
            viewBox = xml.attributes().value(QStringLiteral("viewBox")).toString();
            width = xml.attributes().value(QStringLiteral("width")).toString();
            height = xml.attributes().value(QStringLiteral("height")).toString();
            EXPECT_EQ(xml.namespaceUri().toString(), QStringLiteral("http://www.w3.org/2000/svg"));
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(root, QStringLiteral("svg"));
    EXPECT_EQ(viewBox, QStringLiteral("0 0 192 192"));
    // Icon themes read the size in pixels, without a unit.
    EXPECT_EQ(width, QStringLiteral("192"));
    EXPECT_EQ(height, QStringLiteral("192"));
    EXPECT_GT(elements, 20) << "the drawing's shapes";
}

// librsvg, which desktops use to draw SVG icons, draws the scalable icon as the PNGs show it.
TEST(IconFiles, TheScalableIconDrawsWhatThePngsShow)
{
    const QString rsvg = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
    if (rsvg.isEmpty())
        GTEST_SKIP() << "rsvg-convert is not installed (package librsvg2-bin)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QImage blank = [] {
        QImage image(256, 256, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    for (const Icon& icon : kIcons) {
        SCOPED_TRACE(icon.file);
        const QString drawn = dir.filePath(QStringLiteral("%1.png").arg(icon.side));
        QProcess convert;
        convert.start(
            rsvg, {QStringLiteral("-w"), QString::number(icon.side), QStringLiteral("-h"), QString::number(icon.side),
                   QStringLiteral("-o"), drawn, kResources + QStringLiteral("/tolvaner.svg")});
        ASSERT_TRUE(convert.waitForFinished(30000));
        ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
        const QImage fromSvg(drawn);
        const QImage png(kResources + QLatin1Char('/') + QLatin1String(icon.file));
        ASSERT_EQ(fromSvg.size(), png.size());
        // Anti-aliasing differs between the two painters by a level or two at the edges; a missing or moved
        // shape differs by far more (the whole picture against nothing is about 70).
        const double difference = MeanDifference(fromSvg, png);
        EXPECT_LT(difference, 6.0);
        EXPECT_GT(MeanDifference(png, blank.scaled(png.size())), 30.0) << "the PNG shows a picture";
    }
}

}  // namespace
