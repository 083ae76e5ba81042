#include "WindowTest.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

void SaveScreenshot(QWidget* widget, const QString& name) {
    const QString folder = QStringLiteral(ORVALIS_SCREENSHOTS_DIR);
    QDir().mkpath(folder);
    // Layouts that wait in the event queue are done first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QPixmap shot = widget->grab();
    EXPECT_FALSE(shot.isNull()) << name.toStdString();
    EXPECT_TRUE(shot.save(QDir(folder).filePath(name + QStringLiteral(".png")))) << name.toStdString();
}

void WhenModalShows(std::function<void(QWidget*)> handler, int timeoutMilliseconds) {
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    auto handled = std::make_shared<QPointer<QWidget>>();
    auto found = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!*found && modal && modal != before && modal->isVisible()) {
            *found = true;
            *handled = modal;
            // Let the dialog finish showing before it is driven.
            QTimer::singleShot(50, modal, [handler, modal] { handler(modal); });
            return;
        }
        if (clock->elapsed() > timeoutMilliseconds) {
            if (!*found) {
                ADD_FAILURE() << "no dialog showed";
            } else if (handled->data() && handled->data()->isVisible()) {
                ADD_FAILURE() << "the dialog was left open: " << handled->data()->windowTitle().toStdString();
                if (auto* dialog = qobject_cast<QDialog*>(handled->data()))
                    dialog->reject();
                else
                    handled->data()->close();
            }
            timer->stop();
            timer->deleteLater();
            delete clock;
            return;
        }
        if (*found && (!handled->data() || !handled->data()->isVisible())) {
            timer->stop();
            timer->deleteLater();
            delete clock;
        }
    });
    timer->start(20);
}

void ClickButton(QMessageBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == text) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    box->reject();
}

bool WaitFor(const std::function<bool()>& done, int timeoutMilliseconds) {
    return QTest::qWaitFor(done, timeoutMilliseconds);
}
