#pragma once

#include <QDBusArgument>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace vorn::ipc {

// What the inspector shows of an item's object on one root, sent by copy: the object stays in
// the engine. `exists` is false (and the rest empty) when the root has no such object.
struct PreviewItemAttributes {
    bool exists = false;
    QString path;
    qint32 kind = 0;        // 0 file, 1 folder, 2 link, 3 special
    QDateTime modDate;      // invalid when unknown
    QDateTime creationDate; // invalid when unknown
    qint32 label = 0;
    quint32 hfsType = 0;
    quint32 hfsCreator = 0;
    quint64 size = 0;

    bool operator==(const PreviewItemAttributes&) const = default;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PreviewItemAttributes& attributes);
const QDBusArgument& operator>>(const QDBusArgument& argument, PreviewItemAttributes& attributes);
// Makes the type known to the bus; safe to call more than once.
void registerPreviewItemAttributes();

} // namespace vorn::ipc

Q_DECLARE_METATYPE(vorn::ipc::PreviewItemAttributes)
