/*
 * Builds a fixed-size, frameless window from a logo and two centred texts. The constructor only
 * lays out the widgets; Loader puts them on the screen. The title label is kept as a member
 * because TitleTop measures its position, which the login window uses to place itself.
 */
#include "startup/forms/DesignSplash.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "base/Platform.h"
#include "document/QtText.h"
#include "forms/ProgramIcon.h"
#include "forms/WindowPlacement.h"
#include "startup/StartupRules.h"

DesignSplash::DesignSplash(QWidget* parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("Orvalis"));
    setFixedSize(TwipsToPixels(7050), TwipsToPixels(4950));
    // Keeps the closing of the splash from counting as the last window closed, which would quit
    // the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("DesignSplash"));
    // A QWidget subclass paints its style sheet background only with this attribute. The selector
    // names the object, so the child labels get no border.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#DesignSplash { background: #f4f1e8; border: 1px solid #2b5c8a; }"));

    auto* frame1 = new QFrame;
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* frameLayout = new QVBoxLayout(frame1);
    auto* icon = new QLabel;
    icon->setPixmap(ProgramLogo(96));
    icon->setAlignment(Qt::AlignCenter);
    label4_ = new QLabel(FromCp1252(kProductTitle));
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setAlignment(Qt::AlignCenter);
    QFont titleFont = label4_->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    titleFont.setBold(true);
    label4_->setFont(titleFont);
    label4_->setStyleSheet(QStringLiteral("color: #2b5c8a;"));
    auto* label1 = new QLabel(QStringLiteral("Survey Software"));
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setAlignment(Qt::AlignCenter);
    QFont subtitleFont = label1->font();
    subtitleFont.setPointSizeF(subtitleFont.pointSizeF() * 1.3);
    label1->setFont(subtitleFont);
    frameLayout->addStretch(1);
    frameLayout->addWidget(icon);
    frameLayout->addSpacing(12);
    frameLayout->addWidget(label4_);
    frameLayout->addWidget(label1);
    frameLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame1);
}

void DesignSplash::Loader() {
    Platform().busy->SetBusy(true);
    CentreOnScreen(this);
    show();
    // Paints now instead of waiting for the event loop, which startup work may hold up.
    repaint();
}

QPoint DesignSplash::TitleTop() const {
    // Window position plus screen position: a label at (20, 180) in a splash at (400, 300) gives
    // (420, 480).
    return label4_->mapTo(this, QPoint(0, 0)) + pos();
}
