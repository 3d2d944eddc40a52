/*
 * Copies a details map recursively, replacing nulls that are list members; the two functions call
 * each other, so maps within lists within maps are reached too.
 */
#include "engine/runlog/DetailsForArchive.h"

#include <QVariantList>

namespace vorn::engine {

namespace {

QVariant settled(const QVariant& value, bool inList) {
    if (inList && (!value.isValid() || value.isNull())) return QStringLiteral("");
    if (value.metaType().id() == QMetaType::QVariantMap) return detailsForArchive(value.toMap());
    if (value.metaType().id() != QMetaType::QVariantList) return value;
    QVariantList list = value.toList();
    for (QVariant& member : list)
        member = settled(member, true);
    return list;
}

} // namespace

QVariantMap detailsForArchive(const QVariantMap& details) {
    QVariantMap settledDetails;
    // Passing false starts afresh for each map, so a null value in a map stays null even when that
    // map sits in a list.
    for (auto it = details.cbegin(); it != details.cend(); ++it)
        settledDetails.insert(it.key(), settled(it.value(), false));
    return settledDetails;
}

} // namespace vorn::engine
