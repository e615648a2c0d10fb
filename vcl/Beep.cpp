/*
 * Sounds the system's default beep through Qt, whatever type is passed.
 */
#include "vcl/Beep.h"

#include <QApplication>

void MessageBeep(unsigned)
{
    QApplication::beep();
}
