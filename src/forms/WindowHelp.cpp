#include "forms/WindowHelp.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "base/Platform.h"

namespace {

constexpr char kHelpProperty[] = "orvalisHelpContext";

bool IsHelpKey(const QEvent* event) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// One filter for the whole program: it sees F1 before any window's own
// shortcut, so that a dialog's page wins over the main window's F1.
class HelpKeyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType() ||
            !IsHelpKey(event))
            return false;
        const int context = WindowHelpOf(static_cast<QWidget*>(watched));
        if (context <= 0) return false;
        if (type == QEvent::ShortcutOverride) {
            // Taken here: no window shortcut answers it, and the key press follows.
            event->accept();
            return true;
        }
        if (static_cast<QKeyEvent*>(event)->isAutoRepeat()) return true;
        ShowHelpContext(context);
        return true;
    }
};

} // namespace

void SetWindowHelp(QWidget* window, int contextNumber) {
    static HelpKeyFilter* filter = nullptr;
    if (!filter && QCoreApplication::instance()) {
        filter = new HelpKeyFilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
    window->setProperty(kHelpProperty, contextNumber);
}

int WindowHelpOf(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant context = w->property(kHelpProperty);
        if (context.isValid()) return context.toInt();
    }
    return 0;
}
