#pragma once

#include <QObject>
#include <QPointer>

namespace vorn::widgets {

class KQSplitSubview;

// Lets a pane take a click anywhere inside it as a divider drag before the widget under the
// pointer sees it: panes are asked from the outermost down, and the first that claims the click
// gets it, with the moves and the release that follow.
class SplitHitFilter : public QObject {
    Q_OBJECT

public:
    // Installed once on the application, when the first pane is made.
    static void install();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;

    QPointer<KQSplitSubview> tracking_;
    quint64 lastPress_ = 0; // a propagated press is asked about once
};

} // namespace vorn::widgets
