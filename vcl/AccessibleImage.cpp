/*
 * Describes an image control to assistive technologies as a graphic. Its state is invisible while
 * the picture is empty. The image interface gives the accessible name as the description, the
 * picture's size (an empty QSize when there is no picture) and the control's top-left corner.
 */
#include "vcl/AccessibleImage.h"

#include "vcl/TImage.h"

AccessibleImage::AccessibleImage(TImage* image) : QAccessibleWidget(image, QAccessible::Graphic) {}

TImage* AccessibleImage::Image() const
{
    // The widget is the TImage that was given to the constructor.
    return static_cast<TImage*>(widget());
}

QAccessible::State AccessibleImage::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    if (Image()->Picture().Empty())
        state.invisible = true;
    return state;
}

void* AccessibleImage::interface_cast(QAccessible::InterfaceType type)
{
    // Only the image interface is answered here; every other interface type goes to
    // QAccessibleWidget.
    if (type == QAccessible::ImageInterface)
        return static_cast<QAccessibleImageInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString AccessibleImage::imageDescription() const
{
    return text(QAccessible::Name);
}

QSize AccessibleImage::imageSize() const
{
    const TPicture& picture = Image()->Picture();
    return picture.Empty() ? QSize() : QSize(picture.Width(), picture.Height());
}

QPoint AccessibleImage::imagePosition() const
{
    return rect().topLeft();
}
