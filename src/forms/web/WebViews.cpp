/*
 * Makes web views after settling the engine's environment once for the process. NewWebView calls
 * PrepareWebEngine before it constructs the view, because the flags must be in the environment
 * when the engine starts. It then watches the page for a renderer that ends abnormally.
 */
#include "forms/web/WebViews.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtDebug>

QString WebEngineFlags(const QString& flags, bool runsAsRoot) {
    const QString noSandbox = QStringLiteral("--no-sandbox");
    // The flags are compared as whole words, so a longer flag that merely contains this one does
    // not count. Unchanged flags tell PrepareWebEngine that nothing was added.
    if (!runsAsRoot || flags.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(noSandbox)) return flags;
    return flags.trimmed().isEmpty() ? noSandbox : flags.trimmed() + QLatin1Char(' ') + noSandbox;
}

bool PrepareWebEngine() {
    // The lambda runs on the first call only; later calls return its stored answer.
    static const bool sandboxOff = [] {
        // Only possible before the application object exists; later the
        // program's main has set it already.
        if (!QCoreApplication::instance()) QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        const bool root = geteuid() == 0;
        const QString before = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS");
        const QString after = WebEngineFlags(before, root);
        if (after == before) return false;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", after.toLocal8Bit());
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        qInfo().noquote()
            << "orvalis: running as root: web views start without Chromium's sandbox (--no-sandbox)";
        return true;
    }();
    return sandboxOff;
}

QWebEngineView* NewWebView(QWidget* parent,
                           const std::function<QWebEnginePage*(QWebEngineView* view)>& makePage) {
    PrepareWebEngine();
    auto* view = new QWebEngineView(parent);
    if (makePage) view->setPage(makePage(view));
    QWebEnginePage* page = view->page();
    // The view is the connection's context, so the lambda cannot run after the view is gone.
    QObject::connect(
        page, &QWebEnginePage::renderProcessTerminated, view,
        [view](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            // Shown once: a renderer that cannot start would end again on the notice.
            if (status == QWebEnginePage::NormalTerminationStatus || view->property("rendererEnded").toBool())
                return;
            // Set before setHtml, so that a renderer ending on the notice finds the mark.
            view->setProperty("rendererEnded", true);
            qWarning().noquote() << "orvalis: a web view's renderer ended (status" << int(status) << "code"
                                 << exitCode << ")";
            view->setHtml(QStringLiteral("<p>This page could not be shown: its renderer ended.</p>"));
        });
    return view;
}
