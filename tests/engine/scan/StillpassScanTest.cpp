#include "StillpassScanFixture.h"

using namespace vorn;
using namespace vorn::engine;

namespace {

class StillpassScanTest : public test::StillpassScanFixture {
protected:
    // The previous run remembered these children of the top and of the two folders.
    void rememberCatalog() {
        CatalogNode& top = script->rootCatalogNode();
        top.childWithName(QStringLiteral("Unchanged")).childWithName(QStringLiteral("u.txt"));
        top.childWithName(QStringLiteral("Changed")).childWithName(QStringLiteral("other.txt"));
        top.childWithName(QStringLiteral("Modified")).childWithName(QStringLiteral("gone.txt"));
    }
};

} // namespace

TEST_F(StillpassScanTest, TrustedDataListsOnlyRecordedNamesAndChangedFoldersInFull) {
    scenario.recordChanges(true, monitor);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(paths(), test::StillpassScenario::trustedPaths());
    EXPECT_TRUE(script->previewRoot()->trustMonitorData());
    EXPECT_TRUE(item(QStringLiteral("Changed"))->trustMonitorData());
    EXPECT_FALSE(item(QStringLiteral("Modified"))->trustMonitorData());
    EXPECT_FALSE(item(QStringLiteral("Modified/Sub"))->trustMonitorData());
    // Every item is visited by the run, which keeps the data up to date.
    EXPECT_TRUE(item(QStringLiteral("Changed/new.txt"))->useMonitorData());
}

TEST_F(StillpassScanTest, DataThatIsNotValidIsUsedButTheScanListsEverything) {
    scenario.recordChanges(false, monitor);
    ASSERT_NE(preview(), nullptr);
    EXPECT_EQ(paths(), test::StillpassScenario::allPaths());
    EXPECT_TRUE(script->previewRoot()->useMonitorData());
    EXPECT_FALSE(script->previewRoot()->trustMonitorData());
}

TEST_F(StillpassScanTest, OnlyRealListingsDropRememberedChildren) {
    scenario.recordChanges(true, monitor);
    rememberCatalog();
    ASSERT_NE(preview(), nullptr);
    const CatalogNode& top = script->rootCatalogNode();
    // Unchanged names were not listed under trusted data: what the catalog knows of them stays,
    // so a later deletion is still seen as one.
    EXPECT_EQ(childNames(top), (QStringList{"Changed", "Modified", "Unchanged"}));
    EXPECT_EQ(childNames(*top.knownChild(QStringLiteral("Changed"))),
              (QStringList{"new.txt", "other.txt"}));
    // A folder listed in full forgets what is gone from every root.
    EXPECT_EQ(childNames(*top.knownChild(QStringLiteral("Modified"))),
              (QStringList{"Sub", "x.txt", "y.txt"}));
}
