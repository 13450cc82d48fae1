#pragma once

#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// The longest line the forms give a box to lay out (Qt's own default limit of
// a line box). Laying out and painting a line costs time in its length: a
// megabyte in one line takes about a second each time it is painted.
inline constexpr qsizetype kLongestShownLine = 32767;
// The most characters a cell of a list (or an icon's label) is given to show:
// a pasted page in a title would otherwise be measured whole on every paint.
inline constexpr qsizetype kLongestCellText = 1000;

// The first `length` characters of `text` (one less where that would split
// a pair of surrogates); the whole text when it is not longer.
QString TextCut(const QString& text, qsizetype length);
// The last `length` characters of `text` (one less where that would split a
// pair of surrogates); the whole text when it is not longer.
QString TextTail(const QString& text, qsizetype length);
// A text as a note or label quotes it: the whole text, or its first `length`
// characters (TextCut) and "\u2026" when it is longer.
QString Shortened(const QString& text, qsizetype length);

// The part of a stored text a one-line box shows: the whole text, or the
// beginning of one longer than kLongestShownLine (never half a character).
QString ShownLine(const QString& text);
// The part of a stored text a text box of many lines shows: the whole text,
// or, when one of its paragraphs is longer than kLongestShownLine, the text
// up to that paragraph's first kLongestShownLine characters.
QString ShownParagraphs(const QString& text);

// Every one-line box under `root` (line edits, the edit boxes of combo boxes;
// not the boxes of spin boxes and date pickers) holds a text of any length:
// a stored text longer than Qt's default limit of 32767 characters would
// otherwise be cut short when the form shows it, and stored back cut.
void HoldWholeTexts(QWidget* root);

// A combo box whose width does not follow its items: a pick list holding a
// very long name (a pasted page) neither widens the form past the screen nor
// has every item measured when the form is laid out. The box asks for room
// for `characters` characters; the list that drops down is as wide as the box
// and cuts long names short with "...".
void KeepWidthOfItems(QComboBox* box, int characters);

// An editable pick list of names or values (the book forms, the change of
// many books, Lend): offers its items and completes what is typed from them,
// letter case as typed (the completion never turns "loan in" into the item
// "Loan In"), stores what the box shows and never adds it as an item; its
// width as KeepWidthOfItems says.
QComboBox* MakePickList(QWidget* parent, const QString& name, const QStringList& items, int characters);
