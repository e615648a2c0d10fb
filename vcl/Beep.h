#pragma once

// The system's default beep. The type is accepted for the caller's sake; every type sounds the same.
void MessageBeep(unsigned type);

// Test seam: a test puts a sound of its own in place of the system's beep, to hear when one sounds; null puts
// the system's beep back.
void SetBeepSoundForTesting(void (*sound)());
