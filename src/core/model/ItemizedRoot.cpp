/*
 * Describes a list root by its members' leaf names, gives the members distinct save names, and
 * opens them through openChildren.
 */
#include "core/model/ItemizedRoot.h"

#include "core/model/VolumeRoot.h"
#include "core/util/LocalizedString.h"
#include "core/util/PathComponents.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>

namespace vorn::model {

namespace {
// Follows contained roots down to the innermost one, so the chain must not loop. A leaf that is
// neither a volume nor has a path gives an empty name.
QString baseSaveName(const Root* member) {
    const Root* leaf = member;
    while (const Root* contained = leaf->anyContainedRoot())
        leaf = contained;
    if (const auto* volume = dynamic_cast<const VolumeRoot*>(leaf)) return volume->volumeName();
    return leaf->hasAttribute(u"path") ? lastPathComponent(leaf->value(u"path").toString())
                                       : QString();
}
} // namespace

QString ItemizedRoot::stringValue() const {
    const QList<Root*> members = containedRootsArray();
    if (members.isEmpty())
        return localizedString(QT_TRANSLATE_NOOP("Localizable", "Empty Itemized List"));
    QList<std::pair<double, QString>> keyed;
    for (const Root* member : members)
        keyed.append({member->order(), member->leafName()});
    // Pairs compare by order first and then by name, so members with equal order are listed
    // alphabetically.
    std::stable_sort(keyed.begin(), keyed.end());
    QStringList names;
    for (const auto& entry : keyed)
        names.append(entry.second);
    return localizedObjectFormat(QT_TRANSLATE_NOOP("Localizable", "List: %@"),
                                 {names.join(QStringLiteral(", "))});
}

void ItemizedRoot::setSaveNames() {
    QSet<QString> taken;
    for (Root* member : containedRootsArray()) {
        const QString base = baseSaveName(member);
        QString name = base;
        // Suffixed names count as taken too: "Data", "Data", "Data-1" become "Data", "Data-1",
        // "Data-1-1".
        for (int counter = 1; taken.contains(name); ++counter)
            name = QStringLiteral("%1-%2").arg(base).arg(counter);
        taken.insert(name);
        // Written only when different, so a repeated call changes nothing.
        if (member->value(u"name").toString() != name) member->setName(name);
    }
}

bool ItemizedRoot::open() {
    return openChildren();
}

} // namespace vorn::model
