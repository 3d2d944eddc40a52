#include "widgets/KQSplitView.h"

#include <QGuiApplication>

#include <array>
#include <optional>

namespace vorn::widgets {

namespace {

std::array<std::optional<QCursor>, 4>& cursorTable() {
    static std::array<std::optional<QCursor>, 4> table;
    return table;
}

constexpr std::array<Qt::CursorShape, 4> kDefaultCursors = {
    Qt::SplitVCursor, Qt::SplitHCursor, Qt::OpenHandCursor, Qt::ClosedHandCursor};

} // namespace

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
