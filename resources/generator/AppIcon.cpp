/*
 * Paints the application icon on a 192-unit grid as parts drawn back to front, and renders it
 * either as a raster image of any side or as an SVG document. PaintAppIcon calls the part painters
 * in a fixed order, each covering those before it: the head covers the neck's top, and the bow tie
 * covers where the collar flaps meet. DrawAppIcon scales the painter so the grid fills the image;
 * DrawScalableAppIcon paints the same grid into an SVG generator, then rewrites the root element's
 * size.
 */
#include "AppIcon.h"

#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSvgGenerator>
#include <algorithm>

namespace {

// Drawn on a 192-pixel grid; smaller icons are reduced from it, so that the thin lines keep their weight at 48
// pixels.
constexpr int kGrid = 192;

// Ink outlines every part and fills the hair, bow tie and pupils; the two skin tones end the
// head's gradient and fill the neck.
const QColor kInk(20, 20, 20);
const QColor kSkin(246, 204, 160);
const QColor kSkinShade(222, 170, 124);

void Shirt(QPainter& p)
{
    QPainterPath shirt;
    // From the bottom left across the shoulders to the neckline at y 138, then down to the bottom
    // right; closing the path runs along the grid's bottom edge.
    shirt.moveTo(8, 192);
    shirt.cubicTo(10, 160, 30, 146, 66, 138);
    shirt.lineTo(126, 138);
    shirt.cubicTo(162, 146, 182, 160, 184, 192);
    shirt.closeSubpath();
    QLinearGradient cloth(0, 138, 0, 192);
    cloth.setColorAt(0.0, QColor(255, 255, 255));
    cloth.setColorAt(1.0, QColor(214, 220, 232));
    p.setPen(QPen(kInk, 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(cloth);
    p.drawPath(shirt);
    // Button placket.
    p.setPen(QPen(QColor(150, 156, 170), 3));
    p.drawLine(QPointF(96, 150), QPointF(96, 192));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 156, 170));
    p.drawEllipse(QPointF(96, 168), 3.5, 3.5);
    p.drawEllipse(QPointF(96, 186), 3.5, 3.5);
}

void Neck(QPainter& p)
{
    p.setPen(QPen(kInk, 5));
    p.setBrush(kSkinShade);
    // Its top is hidden by the head and part of its bottom by the collar, both drawn later.
    p.drawRect(QRectF(80, 116, 32, 28));
}

void Collar(QPainter& p)
{
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    QPainterPath left;
    // The two flaps mirror each other about the centre line x = 96 and meet below the neck.
    left.moveTo(96, 146);
    left.lineTo(72, 132);
    left.lineTo(64, 156);
    left.closeSubpath();
    QPainterPath right;
    right.moveTo(96, 146);
    right.lineTo(120, 132);
    right.lineTo(128, 156);
    right.closeSubpath();
    p.drawPath(left);
    p.drawPath(right);
}

void BowTie(QPainter& p)
{
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kInk);
    QPainterPath bow;
    bow.moveTo(96, 150);
    bow.lineTo(72, 138);
    bow.lineTo(72, 164);
    bow.closeSubpath();
    bow.moveTo(96, 150);
    bow.lineTo(120, 138);
    bow.lineTo(120, 164);
    bow.closeSubpath();
    p.drawPath(bow);
    // The knot is centred on the point where the tips meet: 89 + 14 / 2 = 96, 143 + 14 / 2 = 150.
    p.drawRoundedRect(QRectF(89, 143, 14, 14), 3, 3);
}

void PocketWithPens(QPainter& p)
{
    const QColor pens[] = {QColor(30, 90, 230), QColor(230, 30, 30), QColor(250, 200, 20)};
    for (int i = 0; i < 3; ++i) {
        // Pens at x 127, 138 and 149, each 9 wide with 2 between; the middle one stands 6 higher.
        const double x = 127 + i * 11;
        const double top = i == 1 ? 144 : 150;
        p.setPen(QPen(kInk, 3));
        p.setBrush(pens[i]);
        p.drawRoundedRect(QRectF(x, top, 9, 32), 4, 4);
    }
    // The pocket is drawn over the pens, so only the parts of them above y 168 show.
    p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(246, 248, 252));
    p.drawRect(QRectF(122, 168, 42, 24));
}

void Head(QPainter& p)
{
    // The lighter colour sits up and left of the face's centre (96, 74), so the face looks lit
    // from there.
    QRadialGradient skin(QPointF(86, 66), 62);
    skin.setColorAt(0.0, kSkin.lighter(106));
    skin.setColorAt(1.0, kSkinShade);
    p.setPen(QPen(kInk, 5));
    p.setBrush(skin);
    // Ears first: the face oval, from x 56 to 136, covers their inner parts.
    p.drawEllipse(QPointF(58, 80), 10, 15);
    p.drawEllipse(QPointF(134, 80), 10, 15);
    p.drawEllipse(QRectF(56, 22, 80, 104));

    // Hair: a black cap with a side parting and a short fringe.
    QPainterPath hair;
    hair.moveTo(54, 78);
    hair.cubicTo(46, 30, 80, 10, 104, 14);
    hair.cubicTo(130, 16, 148, 38, 138, 78);
    hair.cubicTo(134, 60, 128, 48, 118, 44);
    hair.cubicTo(100, 52, 80, 46, 70, 40);
    hair.cubicTo(62, 50, 60, 62, 54, 78);
    hair.closeSubpath();
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(kInk);
    p.drawPath(hair);
    p.setPen(QPen(QColor(90, 90, 90), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(84, 22), QPointF(78, 36));
}

void Face(QPainter& p)
{
    // Thick black-rimmed glasses with a bridge and side pieces.
    p.setPen(QPen(kInk, 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Lenses tinted at alpha 120 let the skin show through; the pupils come afterwards, so they
    // are not tinted.
    p.setBrush(QColor(225, 240, 255, 120));
    p.drawRoundedRect(QRectF(62, 64, 30, 24), 7, 7);
    p.drawRoundedRect(QRectF(100, 64, 30, 24), 7, 7);
    p.drawLine(QPointF(92, 72), QPointF(100, 72));
    p.setPen(QPen(kInk, 5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(62, 70), QPointF(56, 68));
    p.drawLine(QPointF(130, 70), QPointF(136, 68));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(78, 77), 4.5, 4.5);
    p.drawEllipse(QPointF(114, 77), 4.5, 4.5);
    p.setPen(QPen(kSkinShade.darker(130), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(88, 84, 16, 14), 200 * 16, 140 * 16);
    p.setPen(QPen(kInk, 4.5, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree, counterclockwise from three o'clock: 205 to 335
    // degrees is the lower part of the ellipse, the smile.
    p.drawArc(QRectF(76, 88, 40, 22), 205 * 16, 130 * 16);
}

}  // namespace

void PaintAppIcon(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    Shirt(p);
    Neck(p);
    Collar(p);
    PocketWithPens(p);
    BowTie(p);
    Head(p);
    Face(p);
}

QImage DrawAppIcon(int side)
{
    // Smaller icons are reduced from the grid, larger ones drawn at their size: neither is ever enlarged.
    const int drawn = std::max(side, kGrid);
    // Example: side 48 paints at 192 with scale 1 and is then reduced four times; side 512 paints
    // directly at scale 512 / 192 ≈ 2.67.
    QImage large(drawn, drawn, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so the background is cleared before painting.
    large.fill(Qt::transparent);
    QPainter p(&large);
    p.scale(double(drawn) / kGrid, double(drawn) / kGrid);
    PaintAppIcon(p);
    p.end();
    if (drawn != side)
        large = large.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return large.convertToFormat(QImage::Format_ARGB32);
}

QByteArray DrawScalableAppIcon()
{
    QBuffer svg;
    svg.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&svg);
    // Size and view box are both the grid, so one SVG unit is one grid unit.
    generator.setSize(QSize(kGrid, kGrid));
    generator.setViewBox(QRect(0, 0, kGrid, kGrid));
    generator.setTitle(QStringLiteral("Tolvaner"));
    QPainter p(&generator);
    PaintAppIcon(p);
    p.end();
    // Qt writes the size in millimetres; icon themes measure in pixels.
    QString document = QString::fromUtf8(svg.data());
    // The pattern matches the root element's opening together with its two attributes and sets
    // both to 192.
    document.replace(QRegularExpression(QStringLiteral("<svg width=\"[^\"]*\" height=\"[^\"]*\"")),
                     QStringLiteral("<svg width=\"%1\" height=\"%1\"").arg(kGrid));
    return document.toUtf8();
}
