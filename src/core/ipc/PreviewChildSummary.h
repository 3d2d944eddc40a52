#pragma once

#include "core/ipc/PreviewItemProtocol.h"

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace vorn::ipc {

// What a preview row shows of one child item, sent for all children of an item in one call.
struct PreviewChildSummary {
    quint64 handle = 0;
    QString displayName;
    qint32 action = 0;
    bool userDidSetAction = false;
    quint8 masterCopyIdx = 0;
    QList<bool> existence; // one per root
    bool hasChildren = false;
    // Why the engine planned the action (a reason code; 1 once the user chose it).
    qint32 reasonCode = 0;
    // Of an error: what kept the engine from looking at the item ("Permission denied (13)");
    // empty otherwise.
    QString cause;

    bool operator==(const PreviewChildSummary&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PreviewChildSummary& summary);
const QDBusArgument& operator>>(const QDBusArgument& argument, PreviewChildSummary& summary);
// Makes the type known to the bus; safe to call more than once.
void registerPreviewChildSummary();

} // namespace vorn::ipc

Q_DECLARE_METATYPE(vorn::ipc::PreviewChildSummary)
