#include "graphics/ScreenDepth.h"

#include <QGuiApplication>
#include <QScreen>

int ScreenColorDepth()
{
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            return screen->depth();
    return 32;
}
