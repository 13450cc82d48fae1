#pragma once

#include <QDateEdit>

#include <functional>
#include <optional>

class QAction;
class QToolButton;

// A date box with a drop-down calendar. Besides the section-wise editing of
// QDateEdit (arrow keys, typing into one section), a date typed over the
// whole text is read as a whole when the user presses Enter or leaves the
// box: the box's own format, ISO "1924-11-01", d.m.y, d/m/y or m/d/y in the
// locale's order, "1 Nov 1924", "November 1, 1924", month names in the
// user's language and in English, a year and a month or a year alone (their
// first day), CJK "1924年11月1日". A text that is no date the box offers is
// never taken as some other date: the box goes back to what it showed, beeps
// and says why in a tip under itself (typedTextRefused()).
//
// The date may also be "(not set)": the box then stands one day below the
// first date it offers and shows NotSetText(). A clearable box lets the user
// unset the date: the clear button inside the box (named after the box with
// "_Clear"), "Clear date" in its context menu, or an emptied text. Any date
// picked or typed sets it again; the calendar of a box that is not set opens
// on today, which its keys start from, without picking it.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr);

    static QString NotSetText() { return QStringLiteral("(not set)"); }

    // The dates the box offers; a date outside them is refused when typed.
    void setPickableRange(const QDate& first, const QDate& last);
    QDate firstPickableDate() const { return first_; }

    // Whether the user may leave the date unset (off by default).
    void setClearable(bool clearable);
    bool isClearable() const { return clearable_; }

    // Shows "(not set)" until a date is set again (by setDate() or the user).
    // `held` is a stored text the box cannot show ("sometime in spring"): it
    // is what the box stands for until a date is set or the user clears it,
    // and its tip says so.
    void setNotSet(const QString& held = QString());
    bool isNotSet() const { return notSet_; }
    const QString& heldText() const { return held_; }

    // Takes what the user has typed, as Enter or leaving the box does: true
    // when the box holds a date it can show (or nothing was typed); false when
    // the text was refused and put back, now or as the user left the box
    // since (the tip is shown again then, and the next call is true).
    bool takeTypedText();

    // The clear button inside the box and the context menu's "Clear date".
    QToolButton* clearButton() const { return clearButton_; }
    QAction* clearAction() const { return clearAction_; }

    // What the tip says of a typed text that was refused, and of an emptied
    // text in a box that cannot be left unset.
    static QString RefusalText(const QString& typed, const QString& kept);
    static QString OutOfRangeText(const QString& typed, const QString& first, const QString& last);
    static QString NeededText();

signals:
    // The user unset the date (even one that showed "(not set)" already).
    void clearedByUser();
    // A typed text was refused and the box went back to what it showed;
    // `message` is what the tip says.
    void typedTextRefused(const QString& typed, const QString& message);

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The date a typed text names; nothing when it names none.
    std::optional<QDate> readTyped(const QString& text) const;
    void clearByUser();
    void leaveNotSet();
    void typeIntoLine(const std::function<void()>& edit);
    void putBack();
    void markEditStart();
    enum class Refusal { NoDate, OutOfRange, Needed };
    void refuse(const QString& typed, Refusal why);
    void showRefusal();
    void updateClearControls();

    QDate first_;
    bool clearable_ = false;
    bool notSet_ = false;
    QString held_;
    // The user types the whole text: the sections are left alone until the
    // text is taken or put back.
    bool typing_ = false;
    bool relaying_ = false;
    // A text refused as the user left the box, not yet reported to a caller
    // of takeTypedText() (forgotten when the box is hidden or set again);
    // what the tip said.
    bool refusalPending_ = false;
    QString lastRefusal_;
    // The date when the box took the focus, a date was taken or stepped: what
    // a refused text goes back to.
    std::optional<QDateTime> editStart_;
    QToolButton* clearButton_ = nullptr;
    QAction* clearAction_ = nullptr;
};
