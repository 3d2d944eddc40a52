/*
 * Writes and reads a child's row as one D-Bus structure. The bus carries values by position,
 * without field names, so both operators must list the fields in the same order, and so must the
 * process at the other end.
 */
#include "core/ipc/PreviewChildSummary.h"

#include <QDBusMetaType>

namespace vorn::ipc {

QDBusArgument& operator<<(QDBusArgument& argument, const PreviewChildSummary& summary) {
    argument.beginStructure();
    argument << summary.handle << summary.displayName << summary.action << summary.userDidSetAction
             << summary.masterCopyIdx << summary.existence << summary.hasChildren
             << summary.reasonCode << summary.cause;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PreviewChildSummary& summary) {
    argument.beginStructure();
    argument >> summary.handle >> summary.displayName >> summary.action >>
        summary.userDidSetAction >> summary.masterCopyIdx >> summary.existence >>
        summary.hasChildren >> summary.reasonCode >> summary.cause;
    argument.endStructure();
    return argument;
}

// The list needs its own registration: Qt doesn't derive it from the element's.
void registerPreviewChildSummary() {
    qDBusRegisterMetaType<PreviewChildSummary>();
    qDBusRegisterMetaType<QList<PreviewChildSummary>>();
}

} // namespace vorn::ipc
