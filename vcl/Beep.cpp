#include "vcl/Beep.h"

#include <QApplication>

namespace {
void (*testSound)() = nullptr;
}

void MessageBeep(unsigned)
{
    if (testSound)
        testSound();
    else
        QApplication::beep();
}

void SetBeepSoundForTesting(void (*sound)())
{
    testSound = sound;
}
