#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

// One bar or slice of a chart: what it stands for, its size, and the size as
// the list beside the chart writes it.
struct ChartValue {
    QString caption;
    double amount = 0;
    QString text;
    // The rest lumped together ("Others"): drawn in a quieter colour.
    bool rest = false;

    bool operator==(const ChartValue&) const = default;
};

// The colour of a chart's series number `index`: hues spread from the
// palette's highlight, light on a dark base and dark on a light one, so that
// each reads against the chart's background in either theme.
QColor ChartColour(const QPalette& palette, int index);

// A small chart painted with the palette's colours: bars across (long
// captions at their left), columns standing on a value axis, or a pie with
// its legend. Its values are also its accessible description, and each
// bar, column or slice names its caption and size as a tool tip.
class StatChart : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Bars, Columns, Pie };

    StatChart(Kind kind, const QString& title, QWidget* parent = nullptr);

    // Shows these values; none at all shows that there is nothing to chart.
    void setValues(std::vector<ChartValue> values);
    // Blank, as while the values are being counted.
    void clear();
    const std::vector<ChartValue>& values() const { return values_; }
    bool isBlank() const { return blank_; }
    QString title() const { return title_; }

    // The index of the value drawn at `point`, or -1.
    int valueAt(const QPointF& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void paintBars(QPainter& painter, const QRectF& area);
    void paintColumns(QPainter& painter, const QRectF& area);
    void paintPie(QPainter& painter, const QRectF& area);

    Kind kind_;
    QString title_;
    std::vector<ChartValue> values_;
    bool blank_ = true;
    // Where each value was last painted: its bar's row, its column, or (for
    // a pie) its legend line; a pie's slices are told by their angle.
    std::vector<QRectF> places_;
    QRectF pie_;
    std::vector<double> sliceEnds_; // in turns, clockwise from the top
};
