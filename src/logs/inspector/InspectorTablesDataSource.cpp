/*
 * Fills two tables about a preview's top item from answers that arrive on their own time: item
 * counts by action and the change in use by volume. Setting a root clears both tables, raises the
 * generation and sends the calls; an answer for an older generation is dropped. Action counts go
 * straight into their rows. Volume figures gather in a shared Pending until it is complete, are
 * merged by mount path off the window's thread, and then come back to be shown.
 */
#include "logs/inspector/InspectorTablesDataSource.h"

#include "app/base/DetachedWork.h"
#include "core/codes/ActionTexts.h"
#include "core/codes/Formatting.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/util/LocalizedString.h"
#include "core/volumes/MountedVolumes.h"
#include "core/volumes/VolumeNames.h"
#include "widgets/NegativeText.h"

#include <QFile>
#include <QGuiApplication>
#include <QStorageInfo>

#include <algorithm>
#include <memory>
#include <vector>

namespace vorn::logs {

namespace {

const QVariant kNoValue;

// The variant must hold a uchar, which D-Bus sends as a byte; a plain int would go out as another
// type.
QVariant handleArgument(uchar root) {
    return QVariant::fromValue<uchar>(root);
}

} // namespace

// Rows are merged by mount path: two paths on one volume with changes of 300 and -100 end as one
// row of 200. A path that is empty, doesn't exist or has no mount path adds nothing, and its
// change is counted nowhere.
void addToVolumeRows(QList<InspectorVolumeRow>& rows, const QString& path, std::int64_t delta) {
    if (path.isEmpty() || !QFile::exists(path)) return;
    const QString mountPath = volumes::mountPathForPath(path);
    if (mountPath.isEmpty()) return;
    for (InspectorVolumeRow& row : rows)
        if (row.mountPath == mountPath) {
            row.sizeDelta += delta;
            return;
        }
    InspectorVolumeRow row;
    row.mountPath = mountPath;
    row.name = volumes::volumeNameForMountPath(mountPath);
    row.sizeDelta = delta;
    // Free space is read once, when the volume's row is made; later paths on it change only
    // sizeDelta. If the storage isn't ready the optional stays empty, and exceedsFreeSpace() is
    // then false.
    const QStorageInfo storage(path);
    if (storage.isValid() && storage.isReady()) row.freeSpace = storage.bytesAvailable();
    rows.append(row);
}

void sortVolumeRows(QList<InspectorVolumeRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const InspectorVolumeRow& a, const InspectorVolumeRow& b) {
                         // Names that differ only in case, such as Data and data, give 0 here, so
                         // the mount path decides between them.
                         const int byName = a.name.compare(b.name, Qt::CaseInsensitive);
                         return byName != 0 ? byName < 0 : a.mountPath < b.mountPath;
                     });
}

// The answers gathered for one generation. The callbacks share ownership, so it lives until the
// last of them is gone.
struct InspectorTablesDataSource::Pending {
    struct Part {
        QString path;
        std::int64_t delta = 0;
        int missing = 2; // the path and the size change
    };
    // One part for each root, by its index, and the archive's part at the end.
    std::vector<Part> parts;
    // Parts that still lack an answer; at 0 the volumes are looked up.
    int outstanding = 0;
};

InspectorTablesDataSource::InspectorTablesDataSource(QObject* parent) : QObject(parent) {
    actions_.setHorizontalHeaderLabels({localizedString("Action"), localizedString("Items")});
    volumes_.setHorizontalHeaderLabels({localizedString("Volume"), localizedString("Change")});
}

void InspectorTablesDataSource::setPreviewRootItem(const std::optional<app::RemoteItem>& root) {
    // Raised even when there is no root, so that answers still on their way can't write into rows
    // that are gone or belong to another item.
    const quint64 generation = ++generation_;
    actions_.setRowCount(0);
    volumes_.setRowCount(0);
    rows_.clear();
    if (!root) return;
    for (int action = 0; action < kActionCount; ++action) {
        auto* name = new QStandardItem(descriptionForAction(std::uint32_t(action)));
        auto* count = new QStandardItem();
        name->setEditable(false);
        count->setEditable(false);
        count->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        actions_.appendRow({name, count});
        // The row is appended before the call, so the answer finds it. The generation is checked
        // first because after a reset to no root the row is gone and item() would give null.
        root->callFor<uint>(QStringLiteral("countForAction"), {action}, this,
                            [this, generation, action](uint items) {
                                if (generation != generation_) return;
                                actions_.item(action, 1)->setText(QString::number(items));
                                emit tablesChanged();
                            });
    }
    askVolumes(*root, generation);
}

void InspectorTablesDataSource::askVolumes(const app::RemoteItem& root, quint64 generation) {
    if (!root.calls) return;
    const QVariant handle = QVariant::fromValue(qulonglong(root.handle));
    // Each answer comes on its own; the table is shown once all have come. A call that isn't
    // answered leaves the table as it is.
    root.calls->call(
        QStringLiteral("numRoots"), {handle}, this,
        [this, root, handle, generation](std::optional<QVariantList> answer) {
            if (generation != generation_ || !answer || answer->isEmpty()) return;
            const int count = answer->constFirst().toInt();
            auto pending = std::make_shared<Pending>();
            // With 2 roots this makes 3 parts: 0 and 1 for the roots, 2 for the archive. Each
            // waits for 2 answers, so 6 must come before the lookup starts.
            pending->parts.resize(std::size_t(count) + 1);
            pending->outstanding = count + 1;
            // Called after an answer is stored, since it may start the lookup that reads the
            // parts. A part's first answer takes missing from 2 to 1 and stops there; the second
            // takes it to 0 and counts the part off outstanding. The call that brings outstanding
            // to 0 starts the lookup.
            const auto partDone = [this, pending, generation](std::size_t index) {
                if (generation != generation_) return;
                if (--pending->parts[index].missing > 0) return;
                if (--pending->outstanding > 0) return;
                // The roots' volumes are looked at off the window's thread: one that stopped
                // answering leaves the table as it is.
                app::runDetached<QList<InspectorVolumeRow>>(
                    this,
                    [parts = pending->parts] {
                        // Works on its own copy of the parts and touches no member, as it runs off
                        // the window's thread.
                        QList<InspectorVolumeRow> rows;
                        for (const Pending::Part& part : parts)
                            addToVolumeRows(rows, part.path, part.delta);
                        sortVolumeRows(rows);
                        return rows;
                    },
                    [this, generation](QList<InspectorVolumeRow> rows) {
                        // The root may have changed while the disks were looked at, so the
                        // generation is checked once more.
                        if (generation != generation_) return;
                        rows_ = std::move(rows);
                        showVolumes();
                    });
            };
            for (int i = 0; i < count; ++i) {
                const std::size_t index = std::size_t(i);
                const QVariantList arguments{handle, handleArgument(uchar(i))};
                root.calls->call(QStringLiteral("concreteItemPath"), arguments, this,
                                 [pending, index, partDone](std::optional<QVariantList> path) {
                                     if (!path) return;
                                     pending->parts[index].path =
                                         path->value(0, kNoValue).toString();
                                     partDone(index);
                                 });
                root.calls->call(QStringLiteral("rootSizeDeltaForIndex"), arguments, this,
                                 [pending, index, partDone](std::optional<QVariantList> delta) {
                                     if (!delta) return;
                                     pending->parts[index].delta =
                                         delta->value(0, kNoValue).toLongLong();
                                     partDone(index);
                                 });
            }
            // The archive, where the script has one, counts on its own volume.
            const std::size_t archive = std::size_t(count);
            root.calls->call(
                QStringLiteral("script"), {handle}, this,
                [pending, archive, partDone](std::optional<QVariantList> script) {
                    if (!script) return;
                    // A script that can't be read as a map counts as an empty one. The path then
                    // stays empty, as it does for a script without an archive, and addToVolumeRows
                    // drops the part; partDone must still be called, or the table would wait
                    // forever.
                    const QVariantMap keys =
                        ipc::RemoteService::fromDBusValue<QVariantMap>(script->value(0, kNoValue))
                            .value_or(QVariantMap());
                    if (!keys.value(ipc::kPreviewScriptArchiveKey).toString().isEmpty())
                        pending->parts[archive].path =
                            keys.value(ipc::kPreviewScriptArchivePathKey).toString();
                    partDone(archive);
                });
            root.calls->call(QStringLiteral("archSizeDelta"), {handle}, this,
                             [pending, archive, partDone](std::optional<QVariantList> delta) {
                                 if (!delta) return;
                                 pending->parts[archive].delta =
                                     delta->value(0, kNoValue).toLongLong();
                                 partDone(archive);
                             });
        });
}

// Rebuilds the table from rows_. Only a strict excess is coloured: a change of 500 with 300 free
// is, one with exactly 500 free isn't, nor is one whose free space is unknown.
void InspectorTablesDataSource::showVolumes() {
    volumes_.setRowCount(0);
    for (const InspectorVolumeRow& row : rows_) {
        auto* name = new QStandardItem(row.name);
        name->setToolTip(row.mountPath);
        auto* change = new QStandardItem(humanizedSize(row.sizeDelta));
        change->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A change the volume has no room for stands out.
        if (row.exceedsFreeSpace())
            change->setForeground(widgets::negativeTextColor(QGuiApplication::palette()));
        name->setEditable(false);
        change->setEditable(false);
        volumes_.appendRow({name, change});
    }
    emit tablesChanged();
}

} // namespace vorn::logs
