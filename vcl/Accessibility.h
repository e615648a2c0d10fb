#pragma once

// Tells assistive technologies (through Qt's AT-SPI bridge, a screen reader) what the component layer's own
// widgets are: a form is a window, named by its caption; an image is a graphic (AccessibleImage). Qt knows the
// other controls by their Qt classes. Every form and image calls this as it is created; it acts once.
void InstallAccessibility();
