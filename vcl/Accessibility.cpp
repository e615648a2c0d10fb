#include "vcl/Accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "vcl/AccessibleImage.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"

namespace {

// The widgets are no QObject classes of their own, so they are told apart by their types, not by class names.
QAccessibleInterface* ComponentInterface(const QString&, QObject* object)
{
    if (auto* image = dynamic_cast<TImage*>(object))
        return new AccessibleImage(image);
    if (auto* form = dynamic_cast<TForm*>(object))
        return new QAccessibleWidget(form, QAccessible::Window);
    return nullptr;
}

}  // namespace

void InstallAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(ComponentInterface);
        return true;
    }();
    (void)installed;
}
