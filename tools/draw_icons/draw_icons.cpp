// Draws the program's images: toolbar buttons, loan states, the application
// icon, the header-band icons of the dialogs, the node of the category tree,
// the picture of the dialogs' Close buttons and the banner of the about box.
// Everything is drawn here with QPainter so the images can be redrawn at any
// time:
//
//     draw_icons <output folder>
//
// The pictures it writes (PNG; the banner as JPEG through the program's own
// encoder) are kept in resources/icons and compiled into the program; run
// this again after changing a drawing.

#include "pictures/jpeg_codec.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QTextStream>
#include <QTransform>
#include <QtMath>

#include <cmath>
#include <functional>
#include <vector>

namespace {

// One calm palette for every image. Outlines are a darker shade of the fill.
const QColor kBookBlue(0x4f, 0x7c, 0xac);
const QColor kBookTeal(0x4a, 0x9a, 0x8c);
const QColor kBookRed(0xb0, 0x5a, 0x48);
const QColor kPaper(0xf6, 0xf0, 0xe1);
const QColor kWhite(0xfb, 0xfb, 0xf8);
const QColor kFolder(0xef, 0xc4, 0x62);
const QColor kFolderBack(0xd9, 0xa6, 0x40);
const QColor kGreen(0x4c, 0xa8, 0x50);
const QColor kRed(0xd6, 0x4f, 0x4a);
const QColor kOrange(0xe8, 0x80, 0x34);
const QColor kPencil(0xf2, 0xbe, 0x4a);
const QColor kWood(0xf0, 0xd2, 0xa6);
const QColor kGraphite(0x4a, 0x4a, 0x50);
const QColor kEraser(0xe3, 0x93, 0x9a);
const QColor kMetal(0xb8, 0xbe, 0xc6);
const QColor kSkin(0xf1, 0xc8, 0xa2);
const QColor kShirtBlue(0x5a, 0x8c, 0xc0);
const QColor kShirtBrown(0xc0, 0x84, 0x5c);
const QColor kStone(0xe6, 0xda, 0xc0);
const QColor kRoof(0xb4, 0x58, 0x40);
const QColor kDoor(0x7a, 0x55, 0x38);
const QColor kGlass(0xcf, 0xe3, 0xf3);
const QColor kTile(0x8c, 0xb4, 0xdc);
const QColor kHeader(0x5c, 0x84, 0xb0);
const QColor kInk(0x55, 0x5f, 0x6d);
const QColor kHelpBlue(0x3d, 0x7c, 0xcc);
const QColor kShelf(0xb0, 0x84, 0x58);
const QColor kNeutralBook(0xa3, 0x8f, 0x74);

QColor Line(const QColor& fill)
{
    return fill.darker(165);
}

// Fills a shape and draws its thin outline; the outline width is in pixels
// of the image whatever the scale of the drawing.
void Shape(QPainter& p, const QPainterPath& path, const QColor& fill, const QColor& line, qreal width = 1.0)
{
    QPen pen(line, width);
    pen.setCosmetic(true);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(fill);
    p.drawPath(path);
}

void Shape(QPainter& p, const QPainterPath& path, const QColor& fill)
{
    Shape(p, path, fill, Line(fill));
}

QPainterPath Rect(qreal x, qreal y, qreal w, qreal h, qreal radius = 0.0)
{
    QPainterPath path;
    if (radius > 0.0)
        path.addRoundedRect(QRectF(x, y, w, h), radius, radius);
    else
        path.addRect(QRectF(x, y, w, h));
    return path;
}

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPolygonF polygon;
    for (const QPointF& point : points)
        polygon << point;
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

QPainterPath Circle(qreal cx, qreal cy, qreal r)
{
    QPainterPath path;
    path.addEllipse(QPointF(cx, cy), r, r);
    return path;
}

// A stroke of the given width in drawing units, without outline.
void Stroke(QPainter& p, const QPainterPath& path, const QColor& color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

void StrokeLine(QPainter& p, QPointF a, QPointF b, const QColor& color, qreal width)
{
    QPainterPath path(a);
    path.lineTo(b);
    Stroke(p, path, color, width);
}

// ---- Pieces shared by several images (32 unit grid) ----

// A closed book seen from the front: back cover, a strip of pages at the
// bottom, the front cover with a darker spine and a title label.
void ClosedBook(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& cover)
{
    const qreal pages = 3.0;
    Shape(p, Rect(x, y, w, h, 1.5), cover.darker(115), Line(cover));
    Shape(p, Rect(x + 2.0, y + h - pages - 1.5, w - 2.5, pages), kPaper, Line(kPaper).darker(120));
    Shape(p, Rect(x, y, w, h - pages - 1.0, 1.5), cover, Line(cover));
    // spine
    QPainterPath spine = Rect(x, y, 3.0, h - pages - 1.0, 1.0);
    Shape(p, spine, cover.darker(125), Line(cover));
    // title label
    const qreal lw = w - 8.0;
    Shape(p, Rect(x + 5.0, y + 4.0, lw, 4.0, 0.5), kPaper, Line(cover));
}

// A folder seen from the front.
void Folder(QPainter& p, qreal x, qreal y, qreal w, qreal h)
{
    QPainterPath back;
    back.moveTo(x, y + 1.0);
    back.quadTo(x, y, x + 1.0, y);
    back.lineTo(x + 8.0, y);
    back.lineTo(x + 10.0, y + 2.0);
    back.lineTo(x + w - 1.0, y + 2.0);
    back.quadTo(x + w, y + 2.0, x + w, y + 3.0);
    back.lineTo(x + w, y + h);
    back.lineTo(x, y + h);
    back.closeSubpath();
    Shape(p, back, kFolderBack, Line(kFolderBack));
    // a sheet peeping out
    Shape(p, Rect(x + 2.0, y + 3.5, w - 4.0, 6.0), kWhite, Line(kWhite).darker(130));
    QPainterPath front;
    front.moveTo(x, y + 5.0);
    front.lineTo(x + w, y + 5.0);
    front.lineTo(x + w, y + h);
    front.lineTo(x, y + h);
    front.closeSubpath();
    Shape(p, front, kFolder, Line(kFolderBack));
}

// The badges in the lower right corner of the toolbar images.
void PlusBadge(QPainter& p, qreal cx, qreal cy)
{
    QPainterPath plus = Rect(cx - 6.0, cy - 2.0, 12.0, 4.0).united(Rect(cx - 2.0, cy - 6.0, 4.0, 12.0));
    Shape(p, plus.simplified(), kGreen);
}

void CrossBadge(QPainter& p, qreal cx, qreal cy)
{
    QPainterPath bar = Rect(-6.5, -2.0, 13.0, 4.0);
    QTransform a;
    a.translate(cx, cy);
    a.rotate(45.0);
    QTransform b;
    b.translate(cx, cy);
    b.rotate(-45.0);
    QPainterPath cross = a.map(bar).united(b.map(bar));
    Shape(p, cross.simplified(), kRed);
}

// A pencil lying from its tip at (tx, ty) up to the right.
void Pencil(QPainter& p, qreal tx, qreal ty, qreal length, qreal width)
{
    p.save();
    p.translate(tx, ty);
    p.rotate(-45.0);
    const qreal half = width / 2.0;
    const qreal cone = width * 0.95;
    const qreal ferrule = width * 0.35;
    const qreal eraser = width * 0.55;
    const qreal body = length - cone - ferrule - eraser;
    // wood cone with the graphite tip
    Shape(p, Polygon({{0.0, 0.0}, {cone, -half}, {cone, half}}), kWood, Line(kPencil));
    Shape(p, Polygon({{0.0, 0.0}, {cone * 0.38, -half * 0.38}, {cone * 0.38, half * 0.38}}), kGraphite, kGraphite);
    // body with a lighter facet
    Shape(p, Rect(cone, -half, body, width), kPencil, Line(kPencil));
    p.setPen(Qt::NoPen);
    p.setBrush(kPencil.lighter(118));
    p.drawRect(QRectF(cone + 0.5, -half + 0.6, body - 1.0, half * 0.6));
    Shape(p, Rect(cone + body, -half, ferrule, width), kMetal, Line(kMetal));
    Shape(p, Rect(cone + body + ferrule, -half, eraser, width, 1.0), kEraser, Line(kEraser));
    p.restore();
}

// A person seen from the front down to the chest.
void Person(QPainter& p, qreal cx, qreal top, qreal size, const QColor& shirt)
{
    const qreal headR = size * 0.24;
    const qreal headCy = top + headR;
    const qreal bodyTop = headCy + headR * 1.35;
    const qreal bodyW = size;
    const qreal bodyH = size * 0.62;
    QPainterPath body;
    body.moveTo(cx - bodyW / 2.0, bodyTop + bodyH);
    body.lineTo(cx - bodyW / 2.0, bodyTop + bodyH * 0.55);
    body.cubicTo(cx - bodyW / 2.0, bodyTop - bodyH * 0.05, cx + bodyW / 2.0, bodyTop - bodyH * 0.05, cx + bodyW / 2.0,
                 bodyTop + bodyH * 0.55);
    body.lineTo(cx + bodyW / 2.0, bodyTop + bodyH);
    body.closeSubpath();
    Shape(p, body, shirt);
    // neck opening
    QPainterPath neck;
    neck.moveTo(cx - headR * 0.6, bodyTop + 0.2);
    neck.lineTo(cx, bodyTop + headR * 0.9);
    neck.lineTo(cx + headR * 0.6, bodyTop + 0.2);
    neck.closeSubpath();
    Shape(p, neck, kSkin, Line(shirt));
    Shape(p, Circle(cx, headCy, headR), kSkin, Line(kSkin).darker(110));
}

// A magnifying glass with its lens centred at (cx, cy).
void Magnifier(QPainter& p, qreal cx, qreal cy, qreal r)
{
    // handle
    QPainterPath handle = Rect(r * 0.95, -r * 0.26, r * 1.05, r * 0.52, r * 0.2);
    QTransform t;
    t.translate(cx, cy);
    t.rotate(45.0);
    Shape(p, t.map(handle), kDoor);
    // neck between rim and handle
    QPainterPath neck = Rect(r * 0.8, -r * 0.15, r * 0.35, r * 0.3);
    Shape(p, t.map(neck), kMetal);
    // rim and glass
    Shape(p, Circle(cx, cy, r), kInk.lighter(120));
    Shape(p, Circle(cx, cy, r * 0.72), kGlass, Line(kInk));
    // glint
    QPainterPath glint;
    glint.arcMoveTo(QRectF(cx - r * 0.48, cy - r * 0.48, r * 0.96, r * 0.96), 100.0);
    glint.arcTo(QRectF(cx - r * 0.48, cy - r * 0.48, r * 0.96, r * 0.96), 100.0, 60.0);
    Stroke(p, glint, kWhite, r * 0.16);
}

// A right-pointing arrow from x0 to the tip at x1.
QPainterPath Arrow(qreal x0, qreal x1, qreal cy, qreal shaftHalf, qreal headHalf, qreal headLen)
{
    const qreal neck = x1 - headLen;
    return Polygon({{x0, cy - shaftHalf},
                    {neck, cy - shaftHalf},
                    {neck, cy - headHalf},
                    {x1, cy},
                    {neck, cy + headHalf},
                    {neck, cy + shaftHalf},
                    {x0, cy + shaftHalf}});
}

// The closed book of the 16 pixel images: cover with spine, one row of
// pages at the bottom and a title line.
void SmallBook(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& cover)
{
    Shape(p, Rect(x, y, w, h, 0.8), cover.darker(115), Line(cover));
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawRect(QRectF(x + 1.5, y + h - 1.5, w - 2.0, 1.0));
    Shape(p, Rect(x, y, w, h - 2.0, 0.8), cover, Line(cover));
    p.setPen(Qt::NoPen);
    p.setBrush(cover.darker(125));
    p.drawRect(QRectF(x + 0.5, y + 0.5, 1.0, h - 3.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(x + 2.5, y + 1.5, w - 4.0, 2.0));
}

// ---- Toolbar images, 32 x 32 ----

constexpr qreal kBadge = 23.5;

void NewBook(QPainter& p)
{
    ClosedBook(p, 4.5, 2.5, 18.0, 25.0, kBookBlue);
    PlusBadge(p, kBadge + 1.0, kBadge + 1.0);
}

void EditBook(QPainter& p)
{
    ClosedBook(p, 4.5, 2.5, 18.0, 25.0, kBookBlue);
    Pencil(p, 13.0, 30.0, 22.0, 6.0);
}

void DeleteBook(QPainter& p)
{
    ClosedBook(p, 4.5, 2.5, 18.0, 25.0, kBookBlue);
    CrossBadge(p, kBadge + 1.0, kBadge + 1.0);
}

void NewCategory(QPainter& p)
{
    Folder(p, 2.5, 5.5, 24.0, 19.0);
    PlusBadge(p, kBadge + 1.0, kBadge + 1.0);
}

void EditCategory(QPainter& p)
{
    Folder(p, 2.5, 5.5, 24.0, 19.0);
    Pencil(p, 13.0, 30.0, 22.0, 6.0);
}

void DelCategory(QPainter& p)
{
    Folder(p, 2.5, 5.5, 24.0, 19.0);
    CrossBadge(p, kBadge + 1.0, kBadge + 1.0);
}

void Publisher(QPainter& p)
{
    // chimney behind the roof
    Shape(p, Rect(21.5, 5.5, 3.0, 7.0), kRoof.darker(110));
    // walls
    Shape(p, Rect(5.5, 13.5, 21.0, 15.0), kStone, Line(kStone).darker(120));
    // roof
    Shape(p, Polygon({{2.5, 14.5}, {16.0, 4.5}, {29.5, 14.5}}), kRoof);
    // a sign over the door with printed lines
    Shape(p, Rect(11.5, 15.5, 9.0, 4.0), kWhite, Line(kStone).darker(130));
    StrokeLine(p, {13.0, 17.5}, {19.0, 17.5}, kInk, 1.0);
    // windows and door
    Shape(p, Rect(7.5, 17.5, 3.0, 4.0), kGlass, Line(kStone).darker(130));
    Shape(p, Rect(21.5, 17.5, 3.0, 4.0), kGlass, Line(kStone).darker(130));
    Shape(p, Rect(13.5, 21.5, 5.0, 7.0), kDoor);
    // ground
    StrokeLine(p, {3.0, 28.5}, {29.0, 28.5}, Line(kStone).darker(130), 1.0);
}

void Author(QPainter& p)
{
    Person(p, 13.0, 2.5, 21.0, kShirtBlue);
    Pencil(p, 17.0, 30.0, 18.0, 5.5);
}

void Friend(QPainter& p)
{
    Person(p, 20.5, 2.5, 18.0, kShirtBrown);
    Person(p, 11.5, 7.5, 19.0, kShirtBlue);
}

void BigIcon(QPainter& p)
{
    for (qreal y : {4.5, 17.5})
        for (qreal x : {4.5, 17.5})
            Shape(p, Rect(x, y, 11.0, 11.0, 1.5), kTile);
}

void SmallIcon(QPainter& p)
{
    for (qreal y : {2.5, 9.5, 16.5, 23.5})
        for (qreal x : {2.5, 9.5, 16.5, 23.5})
            Shape(p, Rect(x, y, 5.0, 5.0, 0.8), kTile);
}

void ListView(QPainter& p)
{
    for (qreal y : {4.5, 11.5, 18.5, 25.5}) {
        Shape(p, Rect(3.5, y - 1.0, 5.0, 5.0, 0.8), kTile);
        StrokeLine(p, {12.0, y + 1.5}, {28.5, y + 1.5}, kInk, 2.0);
    }
}

void Details(QPainter& p)
{
    Shape(p, Rect(2.5, 4.5, 27.0, 23.0, 1.0), kWhite, Line(kHeader));
    Shape(p, Rect(2.5, 4.5, 27.0, 5.0, 1.0), kHeader);
    const QColor grid = kTile.darker(115);
    for (qreal y : {14.5, 19.5, 24.5})
        StrokeLine(p, {3.5, y}, {28.5, y}, kTile.lighter(115), 1.0);
    StrokeLine(p, {11.5, 9.5}, {11.5, 27.0}, grid, 1.0);
    // text in the cells
    const qreal rows[][2] = {{12.0, 24.0}, {17.0, 20.0}, {22.0, 24.0}};
    for (const auto& row : rows) {
        StrokeLine(p, {5.0, row[0]}, {9.0, row[0]}, kInk, 1.5);
        StrokeLine(p, {14.0, row[0]}, {row[1], row[0]}, kInk, 1.5);
    }
}

void Search(QPainter& p)
{
    Magnifier(p, 13.0, 13.0, 9.5);
}

void Help(QPainter& p)
{
    Shape(p, Circle(16.0, 16.0, 13.5), kHelpBlue);
    QPainterPath mark;
    const QRectF arc(11.5, 7.0, 9.0, 9.0);
    mark.arcMoveTo(arc, 165.0);
    mark.arcTo(arc, 165.0, -225.0);
    mark.quadTo(16.0, 16.0, 16.0, 19.0);
    Stroke(p, mark, kWhite, 3.2);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawEllipse(QPointF(16.0, 23.5), 1.9, 1.9);
}

// ---- Loan states, drawn separately for 16 and 32 pixels ----
// The book is the same in all three; on the shelf it is at home, a green
// arrow into it means borrowed in, an orange arrow out of it lent out.

void LoanNone16(QPainter& p)
{
    Shape(p, Rect(0.5, 13.5, 15.0, 2.0), kShelf);
    SmallBook(p, 4.5, 0.5, 8.0, 13.0, kNeutralBook);
}

void LoanIn16(QPainter& p)
{
    SmallBook(p, 7.5, 1.5, 8.0, 13.0, kNeutralBook);
    Shape(p, Arrow(0.5, 11.0, 8.0, 1.5, 4.5, 5.0), kGreen);
}

void LoanOut16(QPainter& p)
{
    SmallBook(p, 0.5, 1.5, 8.0, 13.0, kNeutralBook);
    Shape(p, Arrow(5.0, 15.5, 8.0, 1.5, 4.5, 5.0), kOrange);
}

void LoanNone32(QPainter& p)
{
    Shape(p, Rect(1.5, 27.5, 29.0, 3.0, 0.5), kShelf);
    ClosedBook(p, 8.5, 1.5, 16.0, 26.0, kNeutralBook);
}

void LoanIn32(QPainter& p)
{
    ClosedBook(p, 14.5, 3.5, 16.0, 26.0, kNeutralBook);
    Shape(p, Arrow(1.5, 22.0, 16.0, 3.0, 8.5, 9.0), kGreen);
}

void LoanOut32(QPainter& p)
{
    ClosedBook(p, 1.5, 3.5, 16.0, 26.0, kNeutralBook);
    Shape(p, Arrow(10.0, 30.5, 16.0, 3.0, 8.5, 9.0), kOrange);
}

// ---- Application icon, 64 x 64 ----

// A book lying flat, seen from the side: spine on the left, the page edges
// between the covers on the right.
void LyingBook(QPainter& p, qreal x, qreal y, qreal w, qreal h, const QColor& cover)
{
    const qreal spine = h * 0.7;
    const qreal coverT = h * 0.16;
    // covers as one block, pages on top of it
    Shape(p, Rect(x, y, w, h, h * 0.25), cover, Line(cover), 1.5);
    Shape(p, Rect(x + spine, y + coverT, w - spine - 1.5, h - 2.0 * coverT), kPaper, Line(kPaper).darker(125), 1.0);
    // page lines
    for (qreal f : {0.38, 0.62}) {
        const qreal ly = y + h * f;
        StrokeLine(p, {x + spine + 2.0, ly}, {x + w - 4.0, ly}, Line(kPaper), 0.8);
    }
    // spine bands
    p.setPen(Qt::NoPen);
    p.setBrush(cover.lighter(135));
    p.drawRect(QRectF(x + spine * 0.3, y + 1.0, spine * 0.14, h - 2.0));
    p.drawRect(QRectF(x + spine * 0.58, y + 1.0, spine * 0.14, h - 2.0));
}

void AppIcon(QPainter& p)
{
    LyingBook(p, 4.5, 45.5, 54.0, 14.0, kBookTeal);
    p.save();
    p.translate(32.0, 38.0);
    p.rotate(-3.0);
    LyingBook(p, -25.0, -7.0, 50.0, 13.0, kBookRed);
    p.restore();
    p.save();
    p.translate(31.0, 24.0);
    p.rotate(4.0);
    LyingBook(p, -24.0, -8.0, 50.0, 14.0, kBookBlue);
    // bookmark ribbon hanging out of the pages of the top book
    QPainterPath ribbon;
    ribbon.moveTo(13.0, 4.0);
    ribbon.lineTo(18.0, 4.0);
    ribbon.lineTo(18.0, 19.0);
    ribbon.lineTo(15.5, 16.5);
    ribbon.lineTo(13.0, 19.0);
    ribbon.closeSubpath();
    Shape(p, ribbon, kRed, Line(kRed), 1.2);
    p.restore();
}

// The application icon for the smallest sizes (16 to 24 pixels), on a 16
// unit grid: the same three books and bookmark with less detail, so that at
// a few pixels each still reads as a book.
void AppIconSmall(QPainter& p)
{
    auto book = [&p](qreal x, qreal y, qreal w, const QColor& cover) {
        const qreal h = 4.0;
        Shape(p, Rect(x, y, w, h, 1.0), cover, Line(cover));
        Shape(p, Rect(x + 4.0, y + 1.0, w - 5.0, h - 2.0), kPaper, Line(kPaper).darker(125));
    };
    book(0.5, 11.5, 15.0, kBookTeal);
    book(1.5, 7.5, 13.0, kBookRed);
    book(0.5, 3.5, 14.0, kBookBlue);
    Shape(p, Polygon({{10.0, 0.5}, {12.5, 0.5}, {12.5, 5.0}, {11.25, 4.0}, {10.0, 5.0}}), kRed, Line(kRed));
}

// ---- Header-band icons, 24 x 24 ----

void BandBook(QPainter& p)
{
    ClosedBook(p, 5.5, 1.5, 14.0, 21.0, kBookBlue);
}

void BandCategory(QPainter& p)
{
    Folder(p, 1.5, 3.5, 21.0, 17.0);
}

void BandList(QPainter& p)
{
    // a sheet with a folded corner and a list on it
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(15.5, 1.5);
    sheet.lineTo(20.5, 6.5);
    sheet.lineTo(20.5, 22.5);
    sheet.lineTo(3.5, 22.5);
    sheet.closeSubpath();
    Shape(p, sheet, kWhite, Line(kTile));
    Shape(p, Polygon({{15.5, 1.5}, {15.5, 6.5}, {20.5, 6.5}}), kTile.lighter(125), Line(kTile));
    const QColor dots[] = {kShirtBlue, kShirtBrown, kGreen};
    qreal y = 9.0;
    for (const QColor& dot : dots) {
        Shape(p, Circle(7.0, y, 2.0), dot);
        StrokeLine(p, {11.0, y}, {17.0, y}, kInk, 2.0);
        y += 5.0;
    }
}

void BandSearch(QPainter& p)
{
    Magnifier(p, 10.0, 10.0, 7.5);
}

void BandStat(QPainter& p)
{
    Shape(p, Rect(4.5, 12.5, 4.0, 9.0), kShirtBlue);
    Shape(p, Rect(10.5, 4.5, 4.0, 17.0), kGreen);
    Shape(p, Rect(16.5, 8.5, 4.0, 13.0), kOrange);
    StrokeLine(p, {2.0, 2.0}, {2.0, 22.0}, kInk, 2.0);
    StrokeLine(p, {2.0, 22.0}, {22.5, 22.0}, kInk, 2.0);
}

// A sheet of a spreadsheet: a page with a folded corner, a header row and a
// grid of cells.
void Spreadsheet(QPainter& p, qreal x, qreal y, qreal w, qreal h)
{
    const qreal fold = w * 0.3;
    QPainterPath sheet;
    sheet.moveTo(x, y);
    sheet.lineTo(x + w - fold, y);
    sheet.lineTo(x + w, y + fold);
    sheet.lineTo(x + w, y + h);
    sheet.lineTo(x, y + h);
    sheet.closeSubpath();
    Shape(p, sheet, kWhite, Line(kTile));
    Shape(p, Polygon({{x + w - fold, y}, {x + w - fold, y + fold}, {x + w, y + fold}}), kTile.lighter(125),
          Line(kTile));
    Shape(p, Rect(x + 1.5, y + fold + 0.5, w - 3.0, 2.5), kHeader);
    for (qreal row = y + fold + 5.0; row < y + h - 1.0; row += 3.0)
        StrokeLine(p, {x + 1.5, row}, {x + w - 1.5, row}, kTile, 1.0);
    StrokeLine(p, {x + w / 2.0, y + fold + 3.0}, {x + w / 2.0, y + h - 1.5}, kTile, 1.0);
}

// A thick arrow from left to right.
void RightArrow(QPainter& p, qreal x, qreal y, qreal length, const QColor& color)
{
    const qreal head = 5.0;
    StrokeLine(p, {x, y}, {x + length - head + 0.5, y}, color, 2.6);
    Shape(p, Polygon({{x + length, y}, {x + length - head, y - head * 0.8}, {x + length - head, y + head * 0.8}}),
          color);
}

void BandExport(QPainter& p)
{
    // from the catalogue's book out to a sheet
    ClosedBook(p, 0.5, 3.5, 9.0, 14.0, kBookBlue);
    Spreadsheet(p, 12.5, 5.5, 10.0, 17.0);
    RightArrow(p, 5.0, 19.0, 11.0, kGreen);
}

void BandImport(QPainter& p)
{
    // from a sheet into the catalogue's book
    Spreadsheet(p, 0.5, 5.5, 10.0, 17.0);
    ClosedBook(p, 14.0, 3.5, 9.0, 14.0, kBookBlue);
    RightArrow(p, 7.0, 19.0, 11.0, kGreen);
}

// ---- The restore tool: its buttons and its header band ----

// A thick arrow turning back (counter-clockwise) around (cx, cy): an arc
// with its head at the end, pointing along the way it turns.
void TurnBackArrow(QPainter& p, qreal cx, qreal cy, qreal r, const QColor& color)
{
    const QRectF box(cx - r, cy - r, 2.0 * r, 2.0 * r);
    const qreal start = -40.0;
    const qreal sweep = 230.0;
    QPainterPath arc;
    arc.arcMoveTo(box, start);
    arc.arcTo(box, start, sweep);
    Stroke(p, arc, Line(color), r * 0.5 + 1.2);
    Stroke(p, arc, color, r * 0.5);
    const qreal end = qDegreesToRadians(start + sweep);
    const QPointF at = arc.currentPosition();
    // Counter-clockwise on the screen: the way on is (-sin, -cos).
    const QPointF ahead(-std::sin(end), -std::cos(end));
    const QPointF side(ahead.y(), -ahead.x());
    const qreal head = r * 0.62;
    Shape(p, Polygon({at + ahead * head, at + side * head, at - side * head}), color);
}

void RestoreButton(QPainter& p)
{
    ClosedBook(p, 2.5, 2.5, 18.0, 25.0, kBookBlue);
    TurnBackArrow(p, 21.5, 20.0, 6.5, kGreen);
}

void CancelButton(QPainter& p)
{
    Shape(p, Circle(16.0, 16.0, 13.0), kRed);
    QPainterPath bar = Rect(-8.0, -2.2, 16.0, 4.4, 1.0);
    QTransform a;
    a.translate(16.0, 16.0);
    a.rotate(45.0);
    QTransform b;
    b.translate(16.0, 16.0);
    b.rotate(-45.0);
    p.setPen(Qt::NoPen);
    p.setBrush(kWhite);
    p.drawPath(a.map(bar).united(b.map(bar)).simplified());
}

void BandRestore(QPainter& p)
{
    ClosedBook(p, 1.5, 1.5, 14.0, 21.0, kBookBlue);
    TurnBackArrow(p, 16.5, 15.0, 5.0, kGreen);
}

// ---- Category tree node, 16 x 16 ----

// A closed folder: the back with its tab, the front panel covering it up to
// a thin strip, and a light edge along the top of the front.
void Category16(QPainter& p)
{
    QPainterPath back;
    back.moveTo(0.5, 3.5);
    back.quadTo(0.5, 2.5, 1.5, 2.5);
    back.lineTo(5.5, 2.5);
    back.lineTo(7.0, 4.0);
    back.lineTo(14.5, 4.0);
    back.quadTo(15.5, 4.0, 15.5, 5.0);
    back.lineTo(15.5, 13.5);
    back.lineTo(0.5, 13.5);
    back.closeSubpath();
    Shape(p, back, kFolderBack, Line(kFolderBack));
    Shape(p, Rect(0.5, 5.5, 15.0, 8.0, 0.6), kFolder, Line(kFolderBack));
    StrokeLine(p, {1.8, 6.8}, {14.2, 6.8}, kFolder.lighter(112), 1.0);
}

// ---- The Close buttons' picture, 32 x 32 ----

// A door standing open with an arrow leading out through it.
void Close(QPainter& p)
{
    // the frame and the dark doorway
    Shape(p, Rect(5.5, 3.5, 15.0, 25.0, 0.5), kDoor.darker(120));
    Shape(p, Rect(7.5, 5.5, 11.0, 23.0), kInk.darker(130), kInk.darker(160));
    // the door swung open towards the viewer
    Shape(p, Polygon({{7.5, 5.5}, {13.5, 3.0}, {13.5, 31.0}, {7.5, 28.5}}), kDoor);
    p.setPen(Qt::NoPen);
    p.setBrush(kPencil);
    p.drawEllipse(QPointF(12.0, 17.0), 1.1, 1.1);
    Shape(p, Arrow(15.5, 30.5, 16.0, 2.5, 6.5, 7.0), kGreen);
}

// ---- The about box's banner, 380 x 100 ----

// A book standing on the shelf: spine with two bands and a label.
void Spine(QPainter& p, qreal x, qreal bottom, qreal w, qreal h, const QColor& cover)
{
    Shape(p, Rect(x, bottom - h, w, h, 1.0), cover, Line(cover), 1.0);
    p.setPen(Qt::NoPen);
    p.setBrush(cover.lighter(135));
    p.drawRect(QRectF(x + 1.0, bottom - h + 5.0, w - 2.0, 2.0));
    p.drawRect(QRectF(x + 1.0, bottom - 9.0, w - 2.0, 2.0));
    p.setBrush(kPaper);
    p.drawRect(QRectF(x + 2.5, bottom - h * 0.62, w - 5.0, h * 0.2));
}

void AboutBanner(QPainter& p)
{
    const qreal width = 380.0;
    const qreal height = 100.0;
    QLinearGradient sky(0.0, 0.0, 0.0, height);
    sky.setColorAt(0.0, QColor(0x2c, 0x3e, 0x58));
    sky.setColorAt(1.0, QColor(0x52, 0x74, 0x9a));
    p.fillRect(QRectF(0.0, 0.0, width, height), sky);

    // a shelf of books on the right
    const qreal shelf = 84.0;
    const QColor covers[] = {kBookBlue, kBookRed, kBookTeal, kNeutralBook, kShirtBrown,
                             kBookBlue, kGreen,   kBookRed,  kShirtBlue};
    const qreal heights[] = {58.0, 50.0, 62.0, 46.0, 55.0, 60.0, 44.0, 52.0, 57.0};
    const qreal widths[] = {12.0, 10.0, 13.0, 9.0, 11.0, 12.0, 9.0, 11.0, 12.0};
    qreal x = 236.0;
    for (std::size_t i = 0; i < std::size(covers); ++i) {
        Spine(p, x, shelf, widths[i], heights[i], covers[i]);
        x += widths[i] + 1.0;
    }
    // one leaning on the last
    p.save();
    p.translate(x + 2.0, shelf);
    p.rotate(18.0);
    Spine(p, 0.0, 0.0, 11.0, 48.0, kBookTeal.darker(115));
    p.restore();
    Shape(p, Rect(226.5, shelf, 146.0, 5.0, 1.0), kShelf);

    // the name and what it is
    QFont name(QStringLiteral("DejaVu Serif"));
    name.setPixelSize(34);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(0, 0, 0, 110));
    p.drawText(QPointF(19.0, 53.0), QStringLiteral("Tomekeep"));
    p.setPen(kWhite);
    p.drawText(QPointF(17.0, 51.0), QStringLiteral("Tomekeep"));
    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(12);
    p.setFont(line);
    p.setPen(kGlass);
    p.drawText(QPointF(19.0, 72.0), QStringLiteral("The catalogue of your own books"));
}

struct Picture {
    QString name;
    int pixels; // width, and height of a square picture
    qreal grid; // drawing units across the width
    std::function<void(QPainter&)> draw;
    int height = 0; // of a picture that is not square
};

bool Write(const QString& folder, const Picture& picture)
{
    const int height = picture.height > 0 ? picture.height : picture.pixels;
    const bool jpeg = picture.name.endsWith(QLatin1String(".jpg"));
    QImage image(picture.pixels, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(jpeg ? Qt::white : Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const qreal scale = picture.pixels / picture.grid;
        p.scale(scale, scale);
        picture.draw(p);
    }
    const QString path = QDir(folder).filePath(picture.name);
    if (!jpeg)
        return image.save(path, "PNG");
    try {
        EncodeJpegFile(image, path, 90);
        return true;
    } catch (const TomekeepError&) {
        return false;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QGuiApplication::arguments();
    if (args.size() != 2) {
        err << "usage: draw_icons <output folder>\n";
        return 2;
    }
    const QString folder = args.at(1);
    if (!QDir().mkpath(folder)) {
        err << "cannot create " << folder << "\n";
        return 1;
    }

    const std::vector<Picture> pictures = {
        {QStringLiteral("newbook.png"), 32, 32, NewBook},
        {QStringLiteral("editbook.png"), 32, 32, EditBook},
        {QStringLiteral("deletebook.png"), 32, 32, DeleteBook},
        {QStringLiteral("newcategory.png"), 32, 32, NewCategory},
        {QStringLiteral("editcategory.png"), 32, 32, EditCategory},
        {QStringLiteral("delcategory.png"), 32, 32, DelCategory},
        {QStringLiteral("publisher.png"), 32, 32, Publisher},
        {QStringLiteral("author.png"), 32, 32, Author},
        {QStringLiteral("friend.png"), 32, 32, Friend},
        {QStringLiteral("bigicon.png"), 32, 32, BigIcon},
        {QStringLiteral("smallicon.png"), 32, 32, SmallIcon},
        {QStringLiteral("list.png"), 32, 32, ListView},
        {QStringLiteral("details.png"), 32, 32, Details},
        {QStringLiteral("search.png"), 32, 32, Search},
        {QStringLiteral("help.png"), 32, 32, Help},
        {QStringLiteral("loan_none_16.png"), 16, 16, LoanNone16},
        {QStringLiteral("loan_in_16.png"), 16, 16, LoanIn16},
        {QStringLiteral("loan_out_16.png"), 16, 16, LoanOut16},
        {QStringLiteral("loan_none_32.png"), 32, 32, LoanNone32},
        {QStringLiteral("loan_in_32.png"), 32, 32, LoanIn32},
        {QStringLiteral("loan_out_32.png"), 32, 32, LoanOut32},
        {QStringLiteral("tomekeep.png"), 64, 64, AppIcon},
        // the same for the desktop's launcher, in the icon theme's sizes; the
        // smallest drawn plainer
        {QStringLiteral("tomekeep_16.png"), 16, 16, AppIconSmall},
        {QStringLiteral("tomekeep_22.png"), 22, 16, AppIconSmall},
        {QStringLiteral("tomekeep_24.png"), 24, 16, AppIconSmall},
        {QStringLiteral("tomekeep_32.png"), 32, 64, AppIcon},
        {QStringLiteral("tomekeep_48.png"), 48, 64, AppIcon},
        {QStringLiteral("tomekeep_128.png"), 128, 64, AppIcon},
        {QStringLiteral("tomekeep_256.png"), 256, 64, AppIcon},
        {QStringLiteral("band_book.png"), 24, 24, BandBook},
        {QStringLiteral("band_category.png"), 24, 24, BandCategory},
        {QStringLiteral("band_list.png"), 24, 24, BandList},
        {QStringLiteral("band_search.png"), 24, 24, BandSearch},
        {QStringLiteral("band_stat.png"), 24, 24, BandStat},
        {QStringLiteral("band_export.png"), 24, 24, BandExport},
        {QStringLiteral("band_import.png"), 24, 24, BandImport},
        {QStringLiteral("category_16.png"), 16, 16, Category16},
        {QStringLiteral("close.png"), 32, 32, Close},
        {QStringLiteral("about_banner.jpg"), 380, 380, AboutBanner, 100},
        {QStringLiteral("restore.png"), 32, 32, RestoreButton},
        {QStringLiteral("cancel.png"), 32, 32, CancelButton},
        {QStringLiteral("band_restore.png"), 24, 24, BandRestore},
    };

    int failed = 0;
    for (const Picture& picture : pictures) {
        if (!Write(folder, picture)) {
            err << "cannot write " << picture.name << "\n";
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
