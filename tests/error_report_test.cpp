/*
 * Checks how errors reach the user: ErrorReportText adds a closing full stop by the order of the
 * text's last character, Guarded runs a step and turns any exception into an error prompt under
 * the application name, and RunReportingErrors does the same for an exception escaping a program's
 * main part and returns one. ScriptedPrompt records each prompt so the first three tests can read
 * the kind, caption and text shown. The last two tests call SetPrompt(nullptr) and drive the real
 * message box: a zero-delay timer fires once the box's modal loop is running, reads the box and
 * presses a key to end it.
 */
#include "common/error_report.h"
#include "common/prompt.h"
#include "database/errors.h"
#include "scripted_prompt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

// The rule the cases pin down: a full stop is added only when the last character sorts after '.',
// so '?', a digit, '/' and a non-ASCII ending each get one, while '!', ')', '-' and a text already
// ending in '.' stay as they are. An empty text stays empty and gains nothing.
TEST(ErrorReportTest, FullStopOnlyAfterCharactersThatSortAfterIt)
{
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Disk full", "Disk full."},
        {"Disk full.", "Disk full."},
        {"Really?", "Really?."},    // '?' sorts after '.'
        {"Really!", "Really!"},     // '!' sorts before '.'
        {"(details)", "(details)"}, // ')' before '.'
        {"size 12", "size 12."},    // digits after '.'
        {"path/", "path/."},
        {"a-", "a-"},
        {"", ""},
        {"caf\xC3\xA9", "caf\xC3\xA9."},
    };
    // Streaming c.text names the failing case in the test output.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorReportText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

TEST(ErrorReportTest, GuardShowsTheErrorWithTheApplicationTitleAndGoesOn)
{
    // Each prompt shown below is expected to carry this name as its caption.
    QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    ScriptedPrompt prompt;
    int stepsRun = 0;
    // Guarded catches the throw, so the increment after it never runs; this step adds one and the
    // last step adds the other, giving two.
    Guarded([&] {
        ++stepsRun;
        throw DatabaseError(QStringLiteral("Could not find the catalogue"));
        ++stepsRun; // never reached
    });
    Guarded([&] { throw std::runtime_error("plain failure"); });
    // A thrown int is not an exception object, so its report is shown with empty text, as the
    // third check below expects.
    Guarded([&] { throw 42; });
    Guarded([&] { ++stepsRun; });

    EXPECT_EQ(stepsRun, 2);
    // Three reports for four steps, because the last step throws nothing; the assertion also keeps
    // the indexing below in range.
    ASSERT_EQ(prompt.shown().size(), 3u);
    for (const ScriptedPrompt::Shown& shown : prompt.shown()) {
        EXPECT_EQ(shown.kind, QStringLiteral("error"));
        EXPECT_EQ(shown.caption, QStringLiteral("Tomekeep"));
    }
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("Could not find the catalogue."));
    EXPECT_EQ(prompt.shown()[1].text, QStringLiteral("plain failure."));
    EXPECT_EQ(prompt.shown()[2].text, QString());
}

TEST(ErrorReportTest, AnErrorThatEscapesAProgramsMainPartIsReportedAndEndsItWithOne)
{
    QCoreApplication::setApplicationName(QStringLiteral("Tomekeep"));
    ScriptedPrompt prompt;
    // A value returned normally passes through unchanged, even a negative one, and nothing is
    // shown.
    EXPECT_EQ(RunReportingErrors([] { return -1; }), -1); // the main part's own code
    EXPECT_TRUE(prompt.shown().empty());
    // The FileError escapes the lambda, so the result is one, and its message is reported once
    // with a full stop added.
    EXPECT_EQ(RunReportingErrors([]() -> int { throw FileError(QStringLiteral("The settings cannot be read")); }),
              1);
    ASSERT_EQ(prompt.shown().size(), 1u);
    EXPECT_EQ(prompt.shown()[0].kind, QStringLiteral("error"));
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("The settings cannot be read."));
}

TEST(QuestionTest, TheDefaultButtonAnswersEnterAndEscapeAnswersNo)
{
    // The real seam: a warning box with Yes and No, as the user sees it.
    SetPrompt(nullptr);
    struct Case {
        Prompt::Default byDefault;
        Qt::Key key;
        bool answer;
    } cases[] = {
        {Prompt::Default::Yes, Qt::Key_Return, true},
        {Prompt::Default::Yes, Qt::Key_Escape, false},
        {Prompt::Default::No, Qt::Key_Return, false},
        {Prompt::Default::No, Qt::Key_Escape, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        QString defaultText;
        QStringList buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // The zero-delay timer runs once warningQuestion's modal box is processing events; it
        // records the icon, the button texts and the default button, then presses the key that
        // closes the box.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            icon = box->icon();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            if (box->defaultButton())
                defaultText = box->defaultButton()->text();
            QTest::keyClick(box, c.key);
        });
        // Return answers with the default button, so Yes by default gives true; Escape answers No
        // whatever the default, so three of the four cases give false.
        const bool answer = Prompts().warningQuestion(QStringLiteral("Warning"), QStringLiteral("Go on?"), c.byDefault);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(icon, QMessageBox::Warning);
        // Sorting makes the comparison independent of the order in which buttons() lists the
        // buttons.
        buttons.sort();
        // The '&' marks each button's keyboard mnemonic in its text.
        EXPECT_EQ(buttons, QStringList({"&No", "&Yes"}));
        EXPECT_EQ(defaultText, c.byDefault == Prompt::Default::Yes ? QStringLiteral("&Yes") : QStringLiteral("&No"));
    }
}

TEST(ErrorReportTest, ALongReportStaysOnTheScreenWithTheWholeTextUnderDetails)
{
    // The real seam, as the user sees it.
    SetPrompt(nullptr);
    QStringList integrity;
    // A hundred numbered lines make a text far taller than any box could show whole.
    for (int i = 1; i <= 100; ++i)
        integrity << QStringLiteral("*** in database main *** Page %1: btreeInitPage() returns error code 11").arg(i);
    struct Case {
        const char* name;
        QString text;
        bool details;
    } cases[] = {
        {"a short text", QStringLiteral("The catalogue cannot be opened."), false},
        {"a hundred lines", integrity.join(QLatin1Char('\n')), true},
        {"one line of a megabyte", QString(1 << 20, QLatin1Char('x')), true},
        {"markup is text", QStringLiteral("<b>bold</b> & <i>title</i>"), false},
    };
    // availableGeometry leaves out the parts of the screen the desktop reserves, so the box must
    // fit inside what is left.
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString shownText, details;
        QSize size;
        Qt::TextFormat format = Qt::AutoText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_TRUE(box);
            shownText = box->text();
            details = box->detailedText();
            format = box->textFormat();
            size = box->size();
            QTest::keyClick(box, Qt::Key_Return);
        });
        Prompts().errorReport(QStringLiteral("Tomekeep"), c.text);
        EXPECT_EQ(format, Qt::PlainText);
        // The box must fit both the screen and a cap of 900 wide by 700 high, whichever is
        // smaller.
        EXPECT_LE(size.height(), std::min(screen.height(), 700));
        EXPECT_LE(size.width(), std::min(screen.width(), 900));
        // A long text goes whole into the details, while the main text is cut to fewer than 1500
        // characters and starts with the same 40 characters as the full text.
        if (c.details) {
            EXPECT_EQ(details, c.text);
            EXPECT_LT(shownText.size(), 1500);
            EXPECT_TRUE(c.text.startsWith(shownText.left(40)));
        } else {
            EXPECT_EQ(shownText, c.text);
            EXPECT_TRUE(details.isEmpty());
        }
    }
}
