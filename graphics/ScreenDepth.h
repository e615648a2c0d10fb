#pragma once

// The display's colour depth in bits per pixel, from the primary screen. Without a screen (tools that link the
// picture code but open no window) it is 32.
int ScreenColorDepth();
