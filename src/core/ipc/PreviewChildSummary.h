#pragma once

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

    bool operator==(const PreviewChildSummary&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PreviewChildSummary& summary);
const QDBusArgument& operator>>(const QDBusArgument& argument, PreviewChildSummary& summary);
// Makes the type known to the bus; safe to call more than once.
void registerPreviewChildSummary();

// The preview items of an engine process and their protocol.
inline const QString kPreviewItemsPath = QStringLiteral("/org/vorn/PreviewItems");
inline const QString kPreviewItemInterface = QStringLiteral("org.vorn.PreviewItemProtocol");
// Error replies: the preview is not ready, the handle names no item, a value is out of range.
inline const QString kPreviewNotReadyError = QStringLiteral("org.vorn.PreviewItem.Error.NotReady");
inline const QString kPreviewNoSuchItemError = QStringLiteral("org.vorn.PreviewItem.Error.NoSuchItem");
inline const QString kPreviewInvalidValueError = QStringLiteral("org.vorn.PreviewItem.Error.InvalidValue");

} // namespace vorn::ipc

Q_DECLARE_METATYPE(vorn::ipc::PreviewChildSummary)
