/*
 * Calls clearLeftovers directly, without a run, and checks what becomes of the objects an
 * interrupted run left in a folder: the kind given with each leftover decides whether it may be
 * deleted. The folder's item has to be added first.
 */
#include "ItemRunningFixture.h"

#include "engine/scan/ScanLeftovers.h"

using namespace vorn;
using namespace vorn::engine;

namespace {

class ItemRunningLeftovers : public vorn::test::ItemRunningFixture {};

TEST_F(ItemRunningLeftovers, WhatAnInterruptedRunLeftIsArchivedWithArchivingOnAndDeletedOtherwise) {
    const std::string temporary = "6A1E2F3C-1111-4222-8333-944455556666.tmpvorncopy";
    for (const bool archiving : {true, false}) {
        SCOPED_TRACE(archiving);
        settings->setValue(u"archivingEnabled", archiving);
        freshRun(2);
        write(1, QStringLiteral("docs/") + QString::fromStdString(temporary), "old version");
        write(1, QStringLiteral("docs/kept.txt"), "kept");
        // Root 1 is the winner because only it has docs.
        add(*top, QStringLiteral("docs"), ItemAction::Directory, 1);
        engine::ItemRunning running(*this);

        // Only the named object may go; kept.txt lies in the same folder and must stay. With
        // archiving on, the file keeps its temporary name in the archive.
        running.clearLeftovers(*top, {{"docs", 1, temporary, LeftoverKind::TemporaryCopy}});

        EXPECT_EQ(names(pathOn(1, QStringLiteral("docs"))),
                  QStringList{QStringLiteral("kept.txt")});
        EXPECT_EQ(contents(dir.filePath(QStringLiteral("archive/docs/") +
                                        QString::fromStdString(temporary))),
                  archiving ? QByteArray("old version") : QByteArray("<missing>"));
    }
}

// Archiving is off, the setting under which a temporary copy is deleted, yet this kind must stay
// in place: it may be the only old version there is.
TEST_F(ItemRunningLeftovers, AnObjectSetAsideByAnInterruptedRunIsNeverDeleted) {
    const std::string setAside = ".DeleteMe-6A1E2F3C-1111-4222-8333-944455556666";
    settings->setValue(u"archivingEnabled", false);
    freshRun(2);
    write(1, QStringLiteral("docs/") + QString::fromStdString(setAside), "only old version");
    add(*top, QStringLiteral("docs"), ItemAction::Directory, 1);
    engine::ItemRunning running(*this);

    running.clearLeftovers(*top, {{"docs", 1, setAside, LeftoverKind::SetAside}});

    EXPECT_EQ(contents(pathOn(1, QStringLiteral("docs/") + QString::fromStdString(setAside))),
              QByteArray("only old version"));
}

} // namespace
