#pragma once

#include <QStyledItemDelegate>

namespace vorn::logs {

class LogEntry;

// A text cell for a hand-made log layout that remembers whether its row is selected and which
// entry it shows, and otherwise draws and sizes itself as a plain text cell.
class LogViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { selected_ = selected; }
    // Not owned.
    LogEntry* logEntry() const { return entry_; }
    void setLogEntry(LogEntry* entry) { entry_ = entry; }
    // A new cell with the same state and entry.
    LogViewCell* copy(QObject* parent = nullptr) const;

private:
    bool selected_ = false;
    LogEntry* entry_ = nullptr;
};

} // namespace vorn::logs
