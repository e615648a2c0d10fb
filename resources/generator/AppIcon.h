#pragma once

#include <QByteArray>
#include <QImage>

// The application icon: a cartoon man from the shoulders up, black hair, thick black-rimmed glasses, white shirt,
// black bow tie and pens in the breast pocket, on a transparent background.

// side x side pixels with alpha.
QImage DrawAppIcon(int side);

// The same drawing as an SVG document, for desktops that scale icons to any size.
QByteArray DrawScalableAppIcon();
