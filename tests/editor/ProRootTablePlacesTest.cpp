#include "ProSettingsTestSupport.h"

#include "HeldPlaceLook.h"
#include "editor/roots/ProRootTableView.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using app::PlaceKind;
using app::PlaceLooks;

namespace {

// What the looks find in the end: a file, whose icon no folder has.
const PlaceKind kFound{PlaceKind::File, true, QStringLiteral("one.txt")};

// The roots table over a script whose roots lie where looks hang, as on a network volume that
// stopped answering, until the test lets them go.
class ProRootTablePlaces : public ProSettingsFixture {
protected:
    void SetUp() override {
        ProSettingsFixture::SetUp();
        PlaceLooks::shared().setLook(held.look(kFound));
        script = addProScript(QStringLiteral("Pro"), {"/srv/src", "/net/gone/one"}, true);
        show(*script);
        view().settingsTabs().setCurrentIndex(0);
    }
    void TearDown() override {
        held.letGo();
        PlaceLooks::shared().setLook(&app::lookAtPlace);
        ProSettingsFixture::TearDown();
    }
    QImage iconOfRow(int row) {
        return rows()
            .data(rows().index(row, 1), Qt::DecorationRole)
            .value<QIcon>()
            .pixmap(16, 16)
            .toImage();
    }

    model::RunScript* script = nullptr;
    HeldPlaceLook held;
};

} // namespace

TEST_F(ProRootTablePlaces, ARowWhosePlaceHangsIsDrawnAsAFolderAndTakesItsIconOnceTheLookEnds) {
    // Drawing the table asks for each row's icon: the window goes on while the look hangs.
    pro().rootsTable().viewport()->grab();
    EXPECT_EQ(rowTexts(), (QStringList{"1 /net/gone/one"}));
    const QImage folder = app::iconImage(app::genericFolderIcon(), 32)
                              .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .toImage();
    EXPECT_EQ(iconOfRow(0), folder);

    QSignalSpy changed(&rows(), &QAbstractItemModel::dataChanged);
    held.letGo();
    ASSERT_TRUE(changed.wait(5000));
    // Every place the row shows answers in its turn, each with its own change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return iconOfRow(0) != folder; }, 5000));
    const QImage volume = app::placeImage(kFound, 32)
                              .scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              .toImage();
    ASSERT_NE(volume, folder);
    EXPECT_EQ(iconOfRow(0), volume);
}
