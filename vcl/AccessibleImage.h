#pragma once

#include <QAccessibleWidget>

class TImage;

// What assistive technologies (through AT-SPI, a screen reader) are told of an image control: a graphic, named
// by the control's accessible name, the size of its picture, and not showing while its picture is empty, since
// it draws nothing then.
class AccessibleImage : public QAccessibleWidget, public QAccessibleImageInterface {
public:
    explicit AccessibleImage(TImage* image);

    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QString imageDescription() const override;
    QSize imageSize() const override;
    QPoint imagePosition() const override;

private:
    TImage* Image() const;
};
