#pragma once

#include "common/prompt.h"
#include "database/errors.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class PictureBox;

// The cover pipeline of the book forms: the user picks a picture file (JPEG,
// bitmap, PNG or another format Qt reads here), the picture is fitted into
// the cover frame and encoded as JPEG (EncodeCover), and shown in the form's
// picture box; the form stores those bytes. A copy goes to "Temp.jpg" where
// the program folder can be written (KeepShownCover).

// The open-picture dialog: title "Load Book Cover Image"; the entry it opens
// on, "All (...)", lists every kind the import reads, then come the JPEG,
// bitmap and PNG entries and one for the other formats; a typed name need not
// exist; a preview of the highlighted picture.
FileDialogRequest CoverDialogRequest();

enum class CoverFileKind { Jpeg, Bitmap, Picture, Other };
// By the extension of the name part (from its last dot, case ignored):
// ".jpg" and ".jpeg" are JPEG, ".bmp" a bitmap, the extension of any other
// format Qt's image readers decode on this system (".png", ".gif", ...) a
// picture of that format; anything else (no dot included) is no picture.
CoverFileKind CoverFileKindOf(const QString& path);

// A file that is no picture of a kind the import reads, or a picture of
// another format that cannot be decoded.
class PictureFileError : public TomekeepError {
public:
    using TomekeepError::TomekeepError;
};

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
// bitmap or another picture at full size; nothing for Other. Throws as the
// decoders do.
QImage DecodePictureFile(const QString& path, CoverFileKind kind);

// The whole import into a picture box: asks for the file (through the prompt
// seam) and for a picture shows the cover and returns its stored bytes;
// nothing when the user cancelled (the box unchanged). A file that is no
// picture of a kind it reads, or one that cannot be decoded, throws with a
// text that says so, and the box keeps what it had.
std::optional<QByteArray> ImportCover(PictureBox* box);
