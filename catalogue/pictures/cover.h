#pragma once

#include <QByteArray>
#include <QImage>

// Every stored cover is a JPEG of 113 x 138 pixels at quality 85.
inline constexpr int kCoverWidth = 113;
inline constexpr int kCoverHeight = 138;
inline constexpr int kCoverQuality = 85;

// Any picture fitted into the cover frame: converted to true colour first (so
// a two-colour or indexed picture keeps its colours), scaled smoothly to the
// largest size that fits keeping its proportions (at least one pixel each
// way), centred on white; transparent areas show the white. A null picture
// gives a null one. Every cover of the program is made here.
QImage FitToCover(const QImage& picture);
// The stored form of a cover: FitToCover, then encoded as JPEG at quality 85.
QByteArray EncodeCover(const QImage& picture);

// Keeps a copy of the cover on show as "Temp.jpg" in the program folder. The
// copy is a courtesy: covers are shown and stored from memory, so a folder
// that cannot be written (or a name taken by a folder) is no error. A
// symbolic link under the name is replaced by the copy, never written through.
void KeepShownCover(const QByteArray& bytes);
