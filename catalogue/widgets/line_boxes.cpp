/*
 * Helpers that cut texts without splitting a UTF-16 surrogate pair, limit shown lines to
 * kLongestShownLine, and set up line boxes and combo boxes.
 */
#include "widgets/line_boxes.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>

#include <limits>

QString TextCut(const QString& text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // A cut that would end on a lone high surrogate keeps one unit fewer, so the result may be one
    // shorter than length.
    if (length > 0 && text.at(length - 1).isHighSurrogate())
        --length;
    return text.left(length);
}

QString TextTail(const QString& text, qsizetype length)
{
    if (length >= text.size())
        return text;
    // A tail that would begin on a low surrogate starts mid-pair, so it also drops one unit.
    if (length > 0 && text.at(text.size() - length).isLowSurrogate())
        --length;
    return text.right(length);
}

QString Shortened(const QString& text, qsizetype length)
{
    return text.size() > length ? TextCut(text, length) + QStringLiteral("\u2026") : text;
}

QString ShownLine(const QString& text)
{
    return TextCut(text, kLongestShownLine);
}

QString ShownParagraphs(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        // The text is cut inside the first paragraph longer than kLongestShownLine. Earlier
        // paragraphs stay whole; everything after the cut is dropped.
        if (end - start > kLongestShownLine)
            return TextCut(text, start + kLongestShownLine);
        start = end + 1;
    }
    return text;
}

void HoldWholeTexts(QWidget* root)
{
    for (QLineEdit* box : root->findChildren<QLineEdit*>()) {
        // Line edits inside a spin box keep their length limit.
        if (qobject_cast<QAbstractSpinBox*>(box->parentWidget()))
            continue;
        box->setMaxLength(std::numeric_limits<int>::max());
    }
}

void KeepWidthOfItems(QComboBox* box, int characters)
{
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(characters);
    box->view()->setTextElideMode(Qt::ElideRight);
}

QComboBox* MakePickList(QWidget* parent, const QString& name, const QStringList& items, int characters)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    // A typed text is never added as an item, and the completer matches case-sensitively.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->addItems(items);
    box->completer()->setCaseSensitivity(Qt::CaseSensitive);
    KeepWidthOfItems(box, characters);
    return box;
}
