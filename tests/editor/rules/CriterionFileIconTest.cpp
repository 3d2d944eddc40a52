/*
 * Checks that a path row whose volume does not answer appears with a plain file icon and takes the
 * real one later, by swapping in a look that the test holds back until letGo.
 */
#include "CriterionRowFixture.h"

#include "HeldPlaceLook.h"
#include "app/roots/PlaceLooks.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::test;
using app::PlaceKind;
using app::PlaceLooks;

namespace {

class CriterionFileIcon : public CriterionRowFixture {
protected:
    void TearDown() override {
        // Released first, so no look is still held while the rows go. The look is shared, so the
        // real one is then put back for later tests.
        held.letGo();
        PlaceLooks::shared().setLook(&app::lookAtPlace);
        CriterionRowFixture::TearDown();
    }
    static QImage imageOf(const PlaceKind& place) { return app::placeImage(place, 16).toImage(); }
    static QImage shownImage(editor::CriterionView& row) {
        return row.fileIconView()->pixmap().toImage();
    }
    HeldPlaceLook held;
};

} // namespace

TEST_F(CriterionFileIcon, ARowsFileOnAVolumeThatHangsShowsAtOnceAndTakesItsIconWhenLookedAt) {
    const PlaceKind folder{PlaceKind::Folder, true, QStringLiteral("a")};
    PlaceLooks::shared().setLook(held.look(folder));
    editor::CriterionView& shown =
        row(criterion("PathRuleCriterion", {{"rel", 4}, {"text", "/net/gone/a.txt"}}));

    const QImage unknown = imageOf({PlaceKind::File, false, QStringLiteral("a.txt")});
    // With equal images the wait below would succeed without any change.
    ASSERT_NE(unknown, imageOf(folder));
    EXPECT_EQ(shownImage(shown), unknown);
    held.letGo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownImage(shown) == imageOf(folder); }, 5000));
}
