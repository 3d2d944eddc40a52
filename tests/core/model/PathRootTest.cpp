/*
 * Opens and closes path roots against real folders of a temporary directory: alone, inside another
 * root and as members of a list. A successful open gives a root its place in the file system and
 * close takes it away again. An open that fails in the ordinary way returns false and leaves one
 * event in the script's recording run log, while misuse throws.
 */
#include "RootFixture.h"

#include "core/codes/EventCodes.h"
#include "core/model/ItemizedRoot.h"
#include "core/model/PathRoot.h"
#include "core/util/InternalError.h"

using namespace vorn;
using model::Root;

namespace {
class PathRootTest : public test::RootFixture {};
} // namespace

TEST_F(PathRootTest, OpensAtItsPathAndForgetsItWhenClosed) {
    const QString folder = dir.makeFolder(QStringLiteral("Documents"));
    auto* root = addRoot<model::PathRoot>("PathRoot");
    // The trailing slash must not survive: a path ending in "Documents/" is reported as ending in
    // "Documents".
    root->setPath(folder + u'/');
    ASSERT_TRUE(root->open());
    EXPECT_EQ(root->localFSPath(), folder);
    EXPECT_EQ(root->lastSeenFSPath(), folder);
    ASSERT_TRUE(root->close());
    EXPECT_EQ(root->localFSPath(), QString());
    EXPECT_EQ(root->lastSeenFSPath(), folder);
    EXPECT_TRUE(runLog->events.isEmpty());

    // A relative path lies inside the containing root.
    dir.makeFolder(QStringLiteral("Documents/Letters"));
    Root* inner = addPathInside(root, QStringLiteral("/Letters"));
    // Only the outer root is opened and closed here, and the inner one has to follow it both ways.
    ASSERT_TRUE(root->open());
    EXPECT_EQ(inner->localFSPath(), folder + QStringLiteral("/Letters"));
    ASSERT_TRUE(root->close());
    EXPECT_EQ(inner->localFSPath(), QString());
}

TEST_F(PathRootTest, AMissingFolderIsReportedAndLeavesTheRootClosed) {
    addRoot("PathRoot"); // the failing root is the second: its "Root" detail is 1
    auto* root = addRoot<model::PathRoot>("PathRoot");
    const QString missing = dir.filePath(QStringLiteral("gone"));
    root->setPath(missing);
    EXPECT_FALSE(root->open());
    EXPECT_EQ(root->localFSPath(), QString());
    const test::LoggedEvent event = onlyEvent();
    EXPECT_EQ(event.code, event::kCouldntAccessItem);
    EXPECT_EQ(event.details, (QVariantMap{{QStringLiteral("Paths"), missing}}));
    ASSERT_TRUE(event.error.has_value());
    EXPECT_EQ(event.error->errorLoc(), QStringLiteral("A735B1D7-47CE-480F-80AE-917383C84CC2"));
    EXPECT_EQ(event.error->code(), ENOENT);

    // onlyEvent() expects exactly one event, so the first failure has to be cleared before the
    // second is provoked.
    runLog->events.clear();
    root->setPath(QString());
    EXPECT_FALSE(root->open());
    EXPECT_EQ(onlyEvent().code, event::kBaseImproperlyConfigured);
    EXPECT_EQ(onlyEvent().details, (QVariantMap{{QStringLiteral("Root"), 1u}}));
}

TEST_F(PathRootTest, OpeningAnOpenRootIsAProgrammingError) {
    auto* root = addRoot<model::PathRoot>("PathRoot");
    root->setPath(dir.path());
    ASSERT_TRUE(root->open());
    EXPECT_THROW(root->open(), InternalErrorException);
    // A root of the plain entity throws on its very first open, whereas a path root with an empty
    // path only reports an event.
    auto* unset = addRoot("Root");
    EXPECT_THROW(unset->open(), InternalErrorException);
}

TEST_F(PathRootTest, AListOpensItsMembersAndStopsAtTheFirstFailure) {
    auto* list = addRoot<model::ItemizedRoot>("ItemizedRoot");
    Root* first = addPathInside(list, dir.makeFolder(QStringLiteral("a")));
    Root* missing = addPathInside(list, dir.filePath(QStringLiteral("missing")));
    Root* third = addPathInside(list, dir.makeFolder(QStringLiteral("c")));
    // The first member opens, the second fails and the third is never tried. The first stays open
    // after the failure until the list is closed.
    EXPECT_FALSE(list->open());
    EXPECT_EQ(first->localFSPath(), dir.filePath(QStringLiteral("a")));
    EXPECT_EQ(missing->localFSPath(), QString());
    EXPECT_EQ(third->localFSPath(), QString());
    EXPECT_EQ(loggedCodes(), QList<qint32>{event::kCouldntAccessItem});

    // Closing after a failed open closes whatever did open.
    EXPECT_TRUE(list->close());
    EXPECT_EQ(first->localFSPath(), QString());
}
