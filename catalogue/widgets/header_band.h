#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

// The band across the top of a dialog: a horizontal gradient from gray to the
// button-face colour, a small icon at its left and the task's caption in
// white, bold, with a shadow.
class HeaderBand : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBand(const QString& caption, const QIcon& icon = QIcon(), QWidget* parent = nullptr);

    QString caption() const { return caption_; }
    void setCaption(const QString& caption);
    void setIcon(const QIcon& icon);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
    QIcon icon_;
};
