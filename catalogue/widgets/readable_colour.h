#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

// Colours measured as the accessibility guidelines measure them: the
// relative luminance of each, and their contrast from 1 (none) to 21 (black
// on white).
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The least contrast of text against its background.
inline constexpr double kTextContrast = 4.5;

// `wanted` where it stands out from `background` by at least `least`;
// otherwise the nearest colour of its hue that does: darker on a light
// background, lighter on a dark one. Any `least` up to 4.5 is always met.
QColor ReadableOn(const QColor& wanted, const QColor& background, double least = kTextContrast);

// A colour between two others: `share` (0 to 1) of `to`, the rest of `from`.
QColor BlendColours(const QColor& from, const QColor& to, double share);

// Draws a widget's text (its `text` role) in `wanted`, or in the nearest
// colour of its hue that reads against its `background` role, now and at
// every change of palette (a light or dark theme).
void KeepReadable(QWidget* widget, const QColor& wanted, QPalette::ColorRole text = QPalette::WindowText,
                  QPalette::ColorRole background = QPalette::Window);
// The same with the colour of one of the palette's own roles (say, Link).
void KeepReadable(QWidget* widget, QPalette::ColorRole wanted, QPalette::ColorRole text = QPalette::WindowText,
                  QPalette::ColorRole background = QPalette::Window);
