#pragma once

#include "database/errors.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// JPEG pictures through libjpeg itself: every decode and every encode of the
// catalogue goes through here.

// A JPEG that cannot be read or written; the text is libjpeg's own, or ours
// for a picture too large to open.
class JpegError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

// The largest picture the decoder opens, counted in pixels of the full
// picture as its header gives them (450 MB as 24-bit colour). A larger one is
// refused from its header alone, before anything of its size is allocated,
// whatever scale it is asked for.
inline constexpr qint64 kMaxJpegPixels = 150'000'000;

// The most scans the decoder reads of one picture. A picture is sent in one
// scan, a progressive one in about ten (twenty odd from the most thorough
// encoders); each scan is a pass over the whole picture that may cost the
// file only a few bytes, so a damaged or hostile file of many scans would
// hold the decoder for minutes. Past the bound the picture is refused.
inline constexpr int kMaxJpegScans = 500;
// For a large picture the passes themselves are the cost: all scans together
// cover at most this many pixels (50 scans of the largest picture opened).
inline constexpr qint64 kMaxJpegScanPixels = 50 * kMaxJpegPixels;
// The scans allowed for a picture of that size: kMaxJpegScans, fewer for one
// larger than kMaxJpegScanPixels / kMaxJpegScans pixels.
int MaxJpegScans(int width, int height);

// Decodes JPEG bytes into an RGB picture at full size (greyscale and CMYK
// files included).
QImage DecodeJpeg(const QByteArray& bytes);
// Decodes scaled down by libjpeg itself (1/8, 2/8, ... 8/8 of the full size)
// to the smallest of those sizes that is still at least `atLeast` in both
// directions; a picture smaller than that comes at full size. For pictures
// that are shown or stored smaller anyway: far less memory and time.
QImage DecodeJpeg(const QByteArray& bytes, QSize atLeast);
// Reads and decodes a JPEG file; a file that cannot be read throws FileError.
QImage DecodeJpegFile(const QString& path);
QImage DecodeJpegFile(const QString& path, QSize atLeast);

// Encodes a picture as a baseline JPEG, 24-bit colour, at the given quality (1 to 100).
QByteArray EncodeJpeg(const QImage& picture, int quality);
void EncodeJpegFile(const QImage& picture, const QString& path, int quality);
