#pragma once

#include <QFont>
#include <QString>

// The fonts of the window description mapped onto installed ones: the Japanese Mincho and
// Gothic faces onto the IPA fonts, "Terminal" onto DejaVu Sans Mono (Japanese text in
// IPAGothic). Sizes are character heights in pixels; for "Terminal", a raster font, the size
// is its cell, and the font returned is the largest whose line height fits that cell.
QFont MappedFont(const QString& windowsName, int pixelSize);
