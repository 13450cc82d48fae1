#pragma once

#include <QByteArray>
#include <QImage>

// Every stored cover is a JPEG of 113 x 138 pixels at quality 85.
inline constexpr int kCoverWidth = 113;
inline constexpr int kCoverHeight = 138;
inline constexpr int kCoverQuality = 85;

// Any picture stretched to the cover frame (aspect ratio not kept, smooth filter).
QImage StretchToCover(const QImage& picture);
// The stored form of a cover: StretchToCover, then encoded as JPEG at quality 85.
QByteArray EncodeCover(const QImage& picture);
