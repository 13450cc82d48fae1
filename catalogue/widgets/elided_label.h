#pragma once

#include <QLabel>

// A one-line label for a text of any length (a file path, a book's title): it
// shows as much as its width allows and ends the rest with "...", the whole
// text then in its tool tip. It asks its layout for no width of its own, so
// a long text never widens a fixed-size dialog, and keeps the height of one
// line while empty, so nothing below it moves when a text comes or goes.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideRight);

    // The whole text (text() is what is shown).
    QString fullText() const { return full_; }
    void setFullText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString full_;
    Qt::TextElideMode mode_;
};
