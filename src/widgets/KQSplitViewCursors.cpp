/*
 * Chooses the cursors for dividers and lays child widgets over the places that show them.
 * resetCursorZones() gathers rectangles with cursor codes, its own dividers first and then the
 * crossings reported by coupled neighbours, and matches them by index to the widgets in zones_.
 * The cursor table is shared by all split views; a changed entry reaches a zone when
 * resetCursorZones() next runs.
 */
#include "widgets/KQSplitView.h"

#include "widgets/SplitCursorZone.h"

#include <QGuiApplication>

#include <array>
#include <optional>

namespace vorn::widgets {

namespace {

// An empty slot means that no cursor was set for that code and the default shape applies.
std::array<std::optional<QCursor>, 4>& cursorTable() {
    static std::array<std::optional<QCursor>, 4> table;
    return table;
}

constexpr std::array<Qt::CursorShape, 4> kDefaultCursors = {
    Qt::SplitVCursor, Qt::SplitHCursor, Qt::OpenHandCursor, Qt::ClosedHandCursor};

} // namespace

// A code outside 0 to 3 gives the application's current override cursor, or a plain QCursor when
// there is none.
QCursor KQSplitView::dividerCursor(int code) {
    if (code < 0 || code >= static_cast<int>(kDefaultCursors.size())) {
        const QCursor* current = QGuiApplication::overrideCursor();
        return current ? *current : QCursor();
    }
    const std::optional<QCursor>& set = cursorTable()[static_cast<size_t>(code)];
    return set ? *set : QCursor(kDefaultCursors[static_cast<size_t>(code)]);
}

void KQSplitView::setDividerCursor(int code, const QCursor& cursor) {
    if (code < 0 || code >= static_cast<int>(kDefaultCursors.size())) return;
    cursorTable()[static_cast<size_t>(code)] = cursor;
}

} // namespace vorn::widgets

namespace vorn::widgets {

void KQSplitView::resetCursorZones() {
    QList<QPair<QRect, int>> zones;
    const float thickness = dividerThickness();
    if (!dividers_.empty() && !divider().isNull()) {
        const int code = isVertical() ? VerticalDividerCursor : HorizontalDividerCursor;
        const QList<KQSplitSubview*> visible = kqSubviews();
        QList<QPair<QRect, int>> crossings;
        KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::CursorRect);
        for (int i = 0; i < dividerCount(); ++i) {
            const QRect rect = dividers_[static_cast<size_t>(i)];
            // Divider i lies between the visible panes i and i + 1, so both are asked for dividers
            // that meet it.
            for (int side : {i, i + 1}) {
                KQSplitView* nested = side < visible.size() ? visible[side]->coupledSplitView()
                                                            : nullptr;
                if (nested) nested->addCrossingZones(this, rect, thickness, crossings);
            }
            const QRect cursorRect = d ? d->cursorRect(this, rect, i) : rect;
            // An empty rectangle from the delegate leaves this divider without a zone; its
            // crossings still count.
            if (!cursorRect.isEmpty()) zones.append({cursorRect, code});
        }
        // Crossings lie over the dividers they cross.
        zones.append(crossings);
    } else if (KQSplitViewDelegate* d = ownDelegateFor(KQSplitViewDelegate::Message::CursorRect)) {
        d->cursorRect(this, QRect(), 0);
    }

    // The pool only grows. With three zones and two rectangles, the third zone is hidden below and
    // kept for later use.
    while (zones_.size() < zones.size()) {
        // Known as a zone before it joins, so that its coming is no change to the layout.
        zones_.append(new SplitCursorZone(nullptr));
        zones_.last()->setParent(this);
    }
    for (int i = 0; i < zones_.size(); ++i) {
        SplitCursorZone* zone = zones_[i];
        if (i >= zones.size()) {
            zone->hide();
            continue;
        }
        zone->setGeometry(zones[i].first);
        zone->setCursor(dividerCursor(zones[i].second));
        // Each zone is raised above the ones before it, so the crossings, last in the list, end on
        // top.
        zone->raise();
        zone->show();
    }
}

void KQSplitView::addCrossingZones(KQSplitView* parent, const QRect& dividerRect, float thickness,
                                   QList<QPair<QRect, int>>& zones) const {
    if (divider().isNull()) return;
    for (const QRect& r : crossingRects(parent, dividerRect, thickness))
        zones.append({r, CrossingCursor});
}

} // namespace vorn::widgets
