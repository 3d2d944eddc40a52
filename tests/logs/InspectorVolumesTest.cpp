/*
 * Checks how size changes are gathered into rows of volumes, first by calling addToVolumeRows
 * directly, then through a whole preview. The second test mounts two ext4 images that share a
 * name, scripts over a folder in each and waits for the preview. The tables source then gets the
 * preview's root item over the session bus and fills its rows while the event loop runs. Its
 * figures are finally held against what the engine answers for the same roots.
 */
#include "engine/scan/PreviewProgramFixture.h"

#include "app/runs/RemoteItemCalls.h"
#include "logs/inspector/InspectorTablesDataSource.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QStandardItemModel>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <limits>

using namespace vorn;
using namespace vorn::test;

namespace {

class InspectorVolumes : public PreviewProgramFixture {};

} // namespace

TEST_F(InspectorVolumes, AChangeBeyondTheFreeSpaceStandsOut) {
    const QString folder = dir.makeFolder(QStringLiteral("A"));
    // The free space of the disk under the test isn't known, so the deltas have an answer that
    // holds on any disk: zero and a release of space fit, while half the int64 maximum, about 4.6
    // × 10^18 bytes, doesn't.
    const struct {
        const char* what;
        std::int64_t delta;
        bool exceeds;
    } cases[] = {
        {"nothing", 0, false},
        {"a shrinking volume", -1'000'000, false},
        {"more than any disk holds", std::numeric_limits<std::int64_t>::max() / 2, true},
    };
    for (const auto& c : cases) {
        // A new list for each case, so a size of 1 shows that even a delta of zero makes a row.
        QList<logs::InspectorVolumeRow> rows;
        logs::addToVolumeRows(rows, folder, c.delta);
        ASSERT_EQ(rows.size(), 1) << c.what;
        EXPECT_EQ(rows.first().exceedsFreeSpace(), c.exceeds) << c.what;
    }
    // A path that isn't there has no volume to count on.
    QList<logs::InspectorVolumeRow> rows;
    logs::addToVolumeRows(rows, dir.filePath(QStringLiteral("missing")), 10);
    EXPECT_TRUE(rows.isEmpty());
}

TEST_F(InspectorVolumes, TwoVolumesOfOneNameHaveARowEach) {
    VORN_SKIP_UNLESS_ROOT();
    // Locals are destroyed in reverse order, so the mount point guards go before the guards of the
    // images mounted there, also when an ASSERT leaves the test early. Swapping the two
    // declarations would turn that round.
    std::vector<std::unique_ptr<ImageGuard>> images;
    std::vector<std::unique_ptr<MountPointGuard>> mounts;
    QStringList roots;
    for (const char* name : {"one", "two"}) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
        images.push_back(std::make_unique<ImageGuard>(
            makeExt4Image(dir, QStringLiteral("%1.img").arg(QLatin1String(name)), uuid,
                          QStringLiteral("Backup"))));
        const QString mountPoint = dir.makeFolder(QStringLiteral("mnt/%1").arg(QLatin1String(name)));
        mounts.push_back(std::make_unique<MountPointGuard>(mountPoint));
        runSetupTool(QStringLiteral("mount"),
                     {QStringLiteral("/dev/") + images.back()->attach(), mountPoint});
        // One arg() fills both places, giving mnt/one/Photos/one.jpg. The file must be written
        // after the mount, or it would land in the folder beneath and be covered by the volume.
        dir.writeFile(QStringLiteral("mnt/%1/Photos/%1.jpg").arg(QLatin1String(name)),
                      QByteArray(4096, 'p'));
        roots << mountPoint + QStringLiteral("/Photos");
    }
    scriptOverFolders(roots);
    ASSERT_TRUE(previewReady());

    app::RemoteItemCalls calls(ipc::BusKind::Session, client->serviceName());
    logs::InspectorTablesDataSource tables;
    tables.setPreviewRootItem(app::RemoteItem{&calls, top()});
    // The wait runs the event loop until both rows are there; without them, at(1) below would be
    // out of range.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tables.volumeRows().size() == 2; }, kWaitMs));
    const QList<logs::InspectorVolumeRow>& rows = tables.volumeRows();
    EXPECT_EQ(rows.at(0).name, QStringLiteral("Backup"));
    EXPECT_EQ(rows.at(1).name, QStringLiteral("Backup"));
    EXPECT_NE(rows.at(0).mountPath, rows.at(1).mountPath);
    EXPECT_EQ(tables.volumesTable().rowCount(), 2);
    // Each row holds its own root's change, as the engine works it out.
    for (int i = 0; i < 2; ++i) {
        const qlonglong delta = answer<qlonglong>(
            QStringLiteral("rootSizeDeltaForIndex"),
            {QVariant::fromValue<qulonglong>(top()), QVariant::fromValue<uchar>(uchar(i))});
        // Rows are found by path, so their order needn't be that of the roots. The added slash
        // makes the match end at a folder's name: a mount path ending in mnt/one takes
        // mnt/one/Photos but wouldn't take mnt/one2/Photos.
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            return roots.at(i).startsWith(r.mountPath + QLatin1Char('/'));
        });
        ASSERT_NE(row, rows.end()) << i;
        EXPECT_EQ(row->sizeDelta, delta) << i;
    }
}
