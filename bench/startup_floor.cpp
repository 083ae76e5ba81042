// The least a batch run that measures text with Qt can start in: the same
// Qt libraries loaded, and then step by step what every run does before its
// first procedure. bench/startup.sh times each step beside the runner.
//
//   startup_floor loaded     the libraries loaded, nothing started
//   startup_floor platform   + a QGuiApplication on the offscreen platform
//   startup_floor measure    + one text measured (the font database filled)
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string_view>

int main(int argc, char** argv) {
    const std::string_view step = argc > 1 ? argv[1] : "measure";
    // Touch the library so that the loader cannot leave it out.
    if (step == "loaded") return QGuiApplication::instance() == nullptr ? 0 : 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    if (step == "platform") return 0;
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPointSizeF(9);
    const QFontMetricsF metrics(font);
    std::printf("%g\n", metrics.horizontalAdvance(QStringLiteral("How did you last get in touch with us?")));
    return 0;
}
