#pragma once

#include <QImage>
#include <QWidget>

// A picture box: shows its picture stretched to the box. Clearing it and
// writing "(No Image)" on it draws on an empty picture of the box's size.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    bool hasPicture() const { return !picture_.isNull() && !placeholder_; }
    // True when the box shows the "(No Image)" placeholder.
    bool showsPlaceholder() const { return placeholder_; }

    void setPicture(const QImage& picture);
    void clear();
    // Clears the box and writes "(No Image)" at half its width minus 30, half
    // its height (halves rounded towards zero), in the default font.
    void showNoImage();

    QSize sizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QImage picture_;
    bool placeholder_ = false;
};
