/*
 * Builds the about dialog: a banner decoded from a bundled JPEG resource, a plain-text version
 * line, and two underlined lines for the home page and the support address, above a Close button
 * pushed to the right. The layout is fixed-size, so the dialog takes exactly the size its contents
 * ask for. FormShow gives Close the focus, and clicking Close accepts the dialog. Form_About
 * starts as a null global here.
 */
#include "about/aboutform.h"

#include "app/home_page.h"
#include "common/error_report.h"
#include "pictures/jpeg_codec.h"
#include "widgets/readable_colour.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

TForm_About* Form_About = nullptr;

namespace {

// A line drawn like a link that leads nowhere: clicking it does nothing.
QLabel* LinkLine(const QString& text, const char* name, QWidget* parent)
{
    // With plain text, no text interaction and no external links, the line can be neither selected
    // nor opened. Only the pointing cursor and the underline make it look clickable.
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setOpenExternalLinks(false);
    label->setCursor(Qt::PointingHandCursor);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    // The theme's own colour of links.
    KeepReadable(label, QPalette::Link);
    return label;
}

// A resource that cannot be opened, or a JpegError thrown by DecodeJpeg, gives a null pixmap. The
// label then shows no picture, and the constructor does not fail.
QPixmap Banner()
{
    QFile file(QStringLiteral(":/icons/about_banner.jpg"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    try {
        return QPixmap::fromImage(DecodeJpeg(file.readAll()));
    } catch (const JpegError&) {
        return {};
    }
}

} // namespace

TForm_About::TForm_About(QWidget* parent) : DialogForm(parent)
{
    setObjectName(QStringLiteral("Form_About"));
    setWindowTitle(QStringLiteral("About Tomekeep"));
    // A tool window: a small caption bar with only a close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 10);
    layout->setSpacing(8);
    // SetFixedSize makes the dialog take its layout's size hint, so the user cannot resize it and
    // its width follows the longest of the lines.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(Banner());
    Image1->setAlignment(Qt::AlignCenter);
    layout->addWidget(Image1);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 4, 16, 0);
    body->setSpacing(6);
    Label1 = new QLabel(VersionText(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    body->addWidget(Label1);
    Label3 = LinkLine(HomePageAddress(), "Label3", this);
    Label3->setVisible(!Label3->text().isEmpty()); // no home page configured
    body->addWidget(Label3);
    Label4 = LinkLine(SupportAddress(), "Label4", this);
    body->addWidget(Label4);
    layout->addLayout(body);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 0);
    buttons->addStretch(1);
    Button_Close = new QPushButton(QIcon(QStringLiteral(":/icons/close.png")), QStringLiteral("Close"), this);
    Button_Close->setObjectName(QStringLiteral("Button_Close"));
    buttons->addWidget(Button_Close);
    layout->addLayout(buttons);
    noDefaultButton();

    connect(Button_Close, &QPushButton::clicked, this, [this] { Guarded([this] { Button_CloseClick(); }); });
}

QString TForm_About::VersionText()
{
    return QStringLiteral("Version : 2.0 (Build 050314)");
}

QString TForm_About::SupportAddress()
{
    return QStringLiteral("support@tomekeep.example.org");
}

void TForm_About::FormShow()
{
    Button_Close->setFocus();
}

void TForm_About::Button_CloseClick()
{
    accept();
}
