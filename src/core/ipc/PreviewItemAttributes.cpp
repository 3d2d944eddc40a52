/*
 * Carries an item's attributes over D-Bus as one structure, its fields written and read in the
 * same order. Both operators pass dates through toWire() and fromWire(), so users of the struct
 * meet an invalid date and not the sentinel.
 */
#include "core/ipc/PreviewItemAttributes.h"

#include <QDBusMetaType>
#include <QTimeZone>

#include <limits>

namespace vorn::ipc {

namespace {

// The bus has no date type: milliseconds since the epoch, with a sentinel for "unknown".
constexpr qint64 kNoDate = std::numeric_limits<qint64>::min();

// A date 1.5 seconds after the epoch goes out as 1500. Zero couldn't mean "unknown", as it is the
// epoch itself.
qint64 toWire(const QDateTime& date) {
    return date.isValid() ? date.toMSecsSinceEpoch() : kNoDate;
}

// The moment survives the trip but the sender's time zone doesn't: each valid date comes back in
// UTC.
QDateTime fromWire(qint64 msecs) {
    return msecs == kNoDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(msecs, QTimeZone::utc());
}

} // namespace

QDBusArgument& operator<<(QDBusArgument& argument, const PreviewItemAttributes& attributes) {
    argument.beginStructure();
    argument << attributes.exists << attributes.path << attributes.kind
             << toWire(attributes.modDate) << toWire(attributes.creationDate) << attributes.label
             << attributes.hfsType << attributes.hfsCreator << attributes.size;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PreviewItemAttributes& attributes) {
    qint64 modDate = kNoDate;
    qint64 creationDate = kNoDate;
    argument.beginStructure();
    argument >> attributes.exists >> attributes.path >> attributes.kind >> modDate >>
        creationDate >> attributes.label >> attributes.hfsType >> attributes.hfsCreator >>
        attributes.size;
    argument.endStructure();
    attributes.modDate = fromWire(modDate);
    attributes.creationDate = fromWire(creationDate);
    return argument;
}

void registerPreviewItemAttributes() {
    qDBusRegisterMetaType<PreviewItemAttributes>();
}

} // namespace vorn::ipc
