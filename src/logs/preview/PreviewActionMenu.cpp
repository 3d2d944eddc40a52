/*
 * Builds the choices of a preview item as plain entries first and turns them into menu actions in
 * a second step, so that the entries can also be searched by tag without a QMenu. The tag ties the
 * steps together: it marks an entry, names the current choice in the same numbering, and travels
 * as the action's data.
 */
#include "logs/preview/PreviewActionMenu.h"

#include "app/roots/NamedImages.h"
#include "app/roots/RootLabelLooks.h"
#include "core/model/RunScript.h"

#include <QCoreApplication>
#include <QMenu>

namespace vorn::logs {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("PreviewActionMenu", text);
}

} // namespace

QString copyFromTitle(const QString& rootLabel) {
    return tr("Copy from \"%1\"").arg(rootLabel);
}

// Null when the item offers no such choice, which callers use as a test. The pointer leads into
// entries and lives no longer than this menu.
const PreviewMenuEntry* PreviewMenu::entryWithTag(int tag) const {
    for (const PreviewMenuEntry& entry : entries)
        if (entry.tag == tag) return &entry;
    return nullptr;
}

PreviewMenu previewActionMenu(const ipc::PreviewChildSummary& item, const model::Script* runScript,
                              bool keepDirectory, bool keepConflict) {
    using namespace previewMenuTag;
    PreviewMenu menu;
    const qint32 action = item.action;
    menu.entries.append({tr("Do Nothing"), QStringLiteral("Act_Nothing16"), kNothing});

    const auto* script = dynamic_cast<const model::RunScript*>(runScript);
    // A root count past 255 is no count of roots an item can name.
    const int roots = script ? int(quint8(script->rootsArray().size())) : 0;
    const QStringList labels = roots ? app::RootLabelLooks::shared().labels(script, true) : QStringList();
    for (int i = 0; i < roots; ++i) {
        QString image = QStringLiteral("Act_Copy16");
        if (roots == 2) image = i == 0 ? QStringLiteral("CopyFromA") : QStringLiteral("CopyFromB");
        // One can only copy from a root that holds the item.
        const bool exists = i < item.existence.size() && item.existence.at(i);
        // The second root (i = 1) gets tag 100 - 1 = 99. A root past the end of the existence list
        // counts as not holding the item: its entry is listed but disabled.
        menu.entries.append({copyFromTitle(labels.value(i)), image, forCopyFrom(i), exists});
    }
    menu.entries.append({tr("Delete"), QStringLiteral("Act_Delete16"), kDelete});
    if (action == kDirectory || keepDirectory)
        menu.entries.append({tr("Directory"), QString(), kDirectory});
    if (action == kExcluded)
        menu.entries.append({tr("Excluded"), QStringLiteral("Act_Excluded16"), kExcluded});
    if (action == kConflict || keepConflict)
        menu.entries.append({tr("Conflict"), QStringLiteral("Act_Conflict16"), kConflict});
    // An error is shown where the item stands, never offered: no one can choose an error.
    if (action == kError)
        menu.entries.append({tr("Error"), QStringLiteral("Error16"), kError, false});
    // A copy from root 1 selects tag 99, a deletion tag 2. A copy whose root has no entry, as
    // without a run script, leaves nothing checked.
    menu.selectedTag = ofChoice(action, item.masterCopyIdx);
    return menu;
}

int fillPreviewActionMenu(QMenu& menu, const PreviewMenu& entries) {
    // Clearing deletes the actions the menu owns, so pointers to earlier entries don't survive a
    // refill.
    menu.clear();
    for (const PreviewMenuEntry& entry : entries.entries) {
        QAction* action = menu.addAction(entry.title);
        if (!entry.imageName.isEmpty()) action->setIcon(app::namedIcon(entry.imageName));
        action->setData(entry.tag);
        action->setEnabled(entry.enabled);
        action->setCheckable(true);
        action->setChecked(entry.tag == entries.selectedTag);
    }
    return entries.selectedTag;
}

} // namespace vorn::logs
