#pragma once

#include <QString>

#include <initializer_list>
#include <vector>

class QWidget;

// While an export or import runs inside its form: the busy cursor with the
// arrow (the form's Cancel button still answers), the form's other controls
// closed, and the form's flag set; all undone however the work ends.
class TransferRun {
public:
    TransferRun(bool& running, std::initializer_list<QWidget*> closed);
    ~TransferRun();
    TransferRun(const TransferRun&) = delete;
    TransferRun& operator=(const TransferRun&) = delete;

private:
    bool& running_;
    std::vector<QWidget*> closed_;
};

// "1 book", "1,234 books" in the locale's digits.
QString BookCountText(qint64 count);
