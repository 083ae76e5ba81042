// A program that copies and then quits: it takes the X clipboard and the
// selection with the text it is given, says "held" on its output, and quits
// when its input closes.
#include <QClipboard>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("copied");
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c = 0;
        if (read(STDIN_FILENO, &c, 1) <= 0) QGuiApplication::quit();
    });
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    return QGuiApplication::exec();
}
