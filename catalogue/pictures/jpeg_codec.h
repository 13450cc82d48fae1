#pragma once

#include "database/errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// JPEG pictures through libjpeg itself: every decode and every encode of the
// catalogue goes through here.

// A JPEG that cannot be read or written; the text is libjpeg's own.
class JpegError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

// Decodes JPEG bytes into an RGB picture (greyscale and CMYK files included).
QImage DecodeJpeg(const QByteArray& bytes);
// Reads and decodes a JPEG file; a file that cannot be read throws FileError.
QImage DecodeJpegFile(const QString& path);

// Encodes a picture as a baseline JPEG, 24-bit colour, at the given quality (1 to 100).
QByteArray EncodeJpeg(const QImage& picture, int quality);
void EncodeJpegFile(const QImage& picture, const QString& path, int quality);
