/*
 * Builds a fixed-size modal box from settings that are read when it is constructed. The
 * constructor keeps the two addresses in members, which decide whether each link is visible and
 * whether a click on it does anything. The address that is opened comes from the static URL
 * functions, which read the settings again. Positions are given in twips and converted one by one,
 * so no layout moves the controls afterwards.
 */
#include "forms/AboutBox.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include "document/QtText.h"
#include "forms/ProgramIcon.h"
#include "forms/WindowPlacement.h"
#include "startup/Settings.h"
#include "startup/StartupRules.h"

namespace {

// Places a control as the layout of the box gives it, in twips.
template <typename W> W* Place(W* widget, int left, int top, int width, int height) {
    widget->setGeometry(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width), TwipsToPixels(height));
    return widget;
}

QLabel* Centred(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* Link(QWidget* parent, const QString& text) {
    // The "#" target only makes the text a link: the label emits linkActivated, and the
    // constructor connects that to the real address. The text is escaped because the label is rich
    // text, where a "&" or "<" in an address would be read as markup.
    auto* label = new QLabel(
        QStringLiteral("<a href=\"#\" style=\"color:#0000ff\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

} // namespace

QUrl HelpAbout::WebUrl() {
    const QString address = FromCp1252(ReadMakerContacts().WebAddress);
    return address.isEmpty() ? QUrl() : QUrl(address);
}

QUrl HelpAbout::EmailUrl() {
    // Without the empty check, a missing address would give a bare "mailto:", which is not an
    // empty URL.
    const QString address = FromCp1252(ReadMakerContacts().EmailAddress);
    return address.isEmpty() ? QUrl() : QUrl(QStringLiteral("mailto:") + address);
}

HelpAbout::HelpAbout(QWidget* parent) : QDialog(parent) {
    const MakerContacts contacts = ReadMakerContacts();
    webAddress_ = FromCp1252(contacts.WebAddress);
    emailAddress_ = FromCp1252(contacts.EmailAddress);
    setWindowTitle(QStringLiteral("About ") + FromCp1252(kProductTitle));
    // With CustomizeWindowHint only the hints named here apply, so the title bar is asked for
    // without a system menu or close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(TwipsToPixels(5505), TwipsToPixels(6570));

    auto* logo = Place(new QLabel(this), 1680, 240, 2235, 735);
    logo->setPixmap(ProgramLogo(TwipsToPixels(735)));
    logo->setAlignment(Qt::AlignCenter);

    Place(Centred(this, tr("Survey Software")), 1020, 1080, 3375, 255);
    auto* title = Place(Centred(this, FromCp1252(kProductTitle)), 1440, 1620, 2655, 255);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    version_ = Place(Centred(this, QStringLiteral("Version ") + FromCp1252(Startup().ProgramVersion)), 1440,
                     1860, 2655, 255);
    Place(Centred(this, tr("Provided as it is,")), 1440, 2100, 2655, 255);
    Place(Centred(this, tr("without warranty of any kind.")), 1500, 2340, 2655, 255);

    auto* panel = Place(new QFrame(this), 0, 4620, 5475, 975);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    // Children of the panel are placed relative to it: the mail link at 540 stands at 4620 + 540 =
    // 5160 twips in the box, not counting the frame.
    auto* support = new QLabel(tr("Questions, comments and updates:"), panel);
    support->setGeometry(TwipsToPixels(240), TwipsToPixels(150), TwipsToPixels(5000), TwipsToPixels(255));
    auto* mailCaption = new QLabel(QStringLiteral("E-mail:"), panel);
    mailCaption->setGeometry(TwipsToPixels(240), TwipsToPixels(540), TwipsToPixels(900), TwipsToPixels(255));
    label9_ = Link(panel, emailAddress_);
    label9_->setGeometry(TwipsToPixels(1140), TwipsToPixels(540), TwipsToPixels(4000), TwipsToPixels(255));

    ok_ = Place(new QPushButton(QStringLiteral("OK"), this), 2400, 5700, 855, 375);
    ok_->setDefault(true);
    ok_->setAutoDefault(true);
    label10_ = Place(Link(this, webAddress_), 1980, 6240, 1845, 285);
    // This replaces the rectangle given to Place just above. The wider one is centred: 480 twips
    // on the left, and 5505 - 480 - 4545 = 480 on the right.
    label10_->setGeometry(TwipsToPixels(480), TwipsToPixels(6210), TwipsToPixels(4545), TwipsToPixels(285));
    label10_->setAlignment(Qt::AlignCenter);

    // The caption goes with its link, so no "E-mail:" is left standing alone.
    mailCaption->setVisible(!emailAddress_.isEmpty());
    label9_->setVisible(!emailAddress_.isEmpty());
    label10_->setVisible(!webAddress_.isEmpty());

    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(label10_, &QLabel::linkActivated, this, [this] {
        if (!webAddress_.isEmpty()) QDesktopServices::openUrl(WebUrl());
    });
    connect(label9_, &QLabel::linkActivated, this, [this] {
        if (!emailAddress_.isEmpty()) QDesktopServices::openUrl(EmailUrl());
    });
}

void ShowAboutBox(QWidget* parent) {
    HelpAbout box(parent);
    // Centred before exec, which shows the box and returns only when it is closed.
    CentreOnScreen(&box);
    box.exec();
}
