/*
 * Shows rich text whose links follow the widget's palette. Each widget gets one child object that
 * remembers the HTML and a function that renders it. New text and palette changes both go through
 * that function, which builds the link style from the palette as it is at that moment.
 */
#include "app/base/LinkedText.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>

#include <functional>
#include <utility>

namespace vorn::app {

namespace {

QString linkStyle(const QWidget& widget) {
    return QStringLiteral("a { color: %1 }")
        .arg(widget.palette().color(QPalette::Link).name(QColor::HexRgb));
}

// Shows the widget's text once at once and again at each change of its palette; one per widget,
// owned by it.
class LinkedTextKeeper : public QObject {
public:
    LinkedTextKeeper(QWidget& widget, std::function<void(const QString&)> show)
        : QObject(&widget), show_(std::move(show)) {
        setObjectName(kName);
        widget.installEventFilter(this);
    }

    // On a later call the widget's existing keeper is returned and the new function is dropped, so
    // a widget must be given an equivalent function each time.
    static LinkedTextKeeper& of(QWidget& widget, std::function<void(const QString&)> show) {
        auto* keeper = widget.findChild<LinkedTextKeeper*>(kName, Qt::FindDirectChildrenOnly);
        if (!keeper) keeper = new LinkedTextKeeper(widget, std::move(show));
        return *keeper;
    }

    void setText(const QString& html) {
        html_ = html;
        show_(html_);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The event isn't consumed here, so the widget still handles its own palette change.
        if (watched == parent() && event->type() == QEvent::PaletteChange) show_(html_);
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr const char* kName = "vornLinkedText";
    std::function<void(const QString&)> show_;
    QString html_;
};

} // namespace

void showLinkedText(QLabel& label, const QString& html) {
    label.setTextFormat(Qt::RichText);
    LinkedTextKeeper::of(label, [&label](const QString& text) {
        label.setText(QStringLiteral("<style>%1</style>").arg(linkStyle(label)) + text);
    }).setText(html);
}

void showLinkedText(QTextBrowser& view, const QString& html) {
    LinkedTextKeeper::of(view, [&view](const QString& text) {
        // Set before the HTML, because a default style sheet affects only content loaded after it.
        view.document()->setDefaultStyleSheet(linkStyle(view));
        view.setHtml(text);
    }).setText(html);
}

} // namespace vorn::app
