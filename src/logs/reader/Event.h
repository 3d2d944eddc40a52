#pragma once

#include "logs/reader/LogTreeNode.h"

#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <memory>
#include <optional>

namespace vorn::logs {

class LogItem;
class RunLogReading;

// One event of a run log: its code, the class of its error's domain, the error's code and where
// its details are. The load that read it owns it; run-level events belong to the root item.
class Event final : public LogTreeNode {
public:
    Event(std::uint16_t code, std::uint8_t errorDomain, std::int32_t errorCode,
          std::uint64_t detailsOffset);

    int code() const { return code_; }
    int errorDomain() const { return errorDomain_; }
    std::int32_t errorCode() const { return errorCode_; }
    std::uint64_t detailsOffset() const { return detailsOffset_; }
    // 0 success, 1 warning, 2 error; a code this program doesn't know is an error.
    int severity() const;

    LogItem* logItem() const { return logItem_; }
    void setLogItem(LogItem* item) { logItem_ = item; }
    RunLogReading* runLog() const;
    // The event's details record, read once from the details file on first request; none
    // without details or when they can't be read. Main thread.
    const std::optional<QVariantMap>& details();

    // Where the event happened, for the events about a root or a path: the first of "Paths",
    // else a label for "Root"; empty when it says nothing. Main thread.
    QString rootString();
    // "<code text> (<reason>: <location>)" or less, as the event has them. Main thread.
    QString summaryString();
    QString shortSummaryString() const;

    QList<LogTreeNode*> treeChildren() override { return {}; }
    LogTreeNode* treeParent() const override;
    std::shared_ptr<LogTreeItem> viewItem() const override;
    void setViewItem(std::shared_ptr<LogTreeItem> item) override;
    void filterItemAndChildren(const LogFilter& filter) override;

private:
    std::uint16_t code_;
    std::int32_t errorCode_;
    std::uint8_t errorDomain_;
    std::uint64_t detailsOffset_;
    LogItem* logItem_ = nullptr;
};

} // namespace vorn::logs
