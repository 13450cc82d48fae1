#pragma once

#include "app/prompt.h"
#include "database/errors.h"

#include <QImage>
#include <QString>

class PictureBox;

// The cover pipeline of the book forms: the user picks a JPEG or bitmap file,
// the picture is stretched to the cover frame, encoded as JPEG, written to
// "Temp.jpg" in the program folder and shown from that file in the form's
// picture box.

// The open-picture dialog: title "Load Book Cover Image", the four type
// entries, a typed name need not exist, a preview of the highlighted picture.
FileDialogRequest CoverDialogRequest();

enum class CoverFileKind { Jpeg, Bitmap, Other };
// By the extension of the name part (from its last dot, case ignored):
// ".jpg" and ".jpeg" are JPEG, ".bmp" a bitmap, anything else (no dot
// included) is ignored.
CoverFileKind CoverFileKindOf(const QString& path);

// A bitmap file that cannot be decoded.
class BitmapError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

// Decodes a Windows bitmap file; a file that cannot be read or decoded throws
// (FileError or JpegError-like TomekeepError with a clear text).
QImage DecodeBitmapFile(const QString& path);
// Decodes a picture file by its kind, for a cover or a preview: a JPEG through
// libjpeg, scaled down as it is decoded to no less than the cover frame; a
// bitmap at full size. Throws as the decoders do.
QImage DecodePictureFile(const QString& path, CoverFileKind kind);

// The whole import into a picture box: asks for the file (through the prompt
// seam), and for a JPEG or bitmap writes the cover to "Temp.jpg" and shows it
// from there. Returns true when the box got a new picture; false when the user
// cancelled or the file's kind is ignored (nothing changed). A file that
// cannot be decoded, or a "Temp.jpg" that cannot be written, throws with the
// decoder's or the system's text, and the box and "Temp.jpg" keep what they had.
bool ImportCover(PictureBox* box);
