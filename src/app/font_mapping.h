#pragma once

#include <QFont>
#include <QString>

// The fonts of the window description mapped onto installed ones: the Japanese Mincho and
// Gothic faces onto the IPA fonts, "Terminal" onto the system's fixed-pitch font. Sizes are
// character heights in pixels.
QFont MappedFont(const QString& windowsName, int pixelSize);
