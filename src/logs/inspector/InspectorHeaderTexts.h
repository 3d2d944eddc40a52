#pragma once

#include "app/base/AttributedText.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace vorn::logs {

class LogItem;
class RunLogReading;

// The inspector's header for a run or a logged item: its lines (pictures among the text) and
// the name of the large image beside them.
struct InspectorHeader {
    QList<app::AttributedText> lines;
    QString imageName;
};

// A run: how it went (previewing or running while in progress, by the run queue's word on its
// script; else by its result and its events), then its start, end and elapsed time.
InspectorHeader runLogHeader(RunLogReading& run,
                             const std::function<int(const QString& scriptUuid)>& scriptStatus,
                             const QDateTime& now);

// A logged item: its name, its errors or warnings (else its action), and its reason.
InspectorHeader logItemHeader(LogItem& item);

} // namespace vorn::logs
