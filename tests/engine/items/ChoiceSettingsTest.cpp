/*
 * Checks that ChoiceSettings::of gathers its values from two stored objects: the Settings object
 * it is given and, for the time tolerance, a UserPreferences object it has to find itself. Both
 * are saved before the read.
 */
#include "core/model/ModelFixture.h"

#include "core/model/Settings.h"
#include "engine/items/ItemChoice.h"

#include <gtest/gtest.h>

using namespace vorn;
using namespace vorn::engine;

namespace {

using ChoiceSettingsFromStore = vorn::test::ModelFixture;

TEST_F(ChoiceSettingsFromStore, AreReadFromTheScriptsSettingsAndTheUsersTolerance) {
    auto* settings = insert<model::Settings>("Settings");
    settings->setValue(u"archivingEnabled", true);
    settings->setValue(u"synchronizeDeletions", true);
    settings->setValue(u"extraFilesHandling", 2);
    settings->setValue(u"sgMultMods", 100);
    settings->setValue(u"sgModAndDeleted", 100);
    // The one safeguard set to 101 instead of 100, so mixing it up with a neighbouring field would
    // show: it must read as kReplaceNewerDestination, the others as kSafeguardConflict.
    settings->setValue(u"sgDestNewer", 101);
    settings->setValue(u"sgNewDifferentMods", 100);
    insert("UserPreferences")->setValue(u"slopSeconds", 2);
    save();

    const ChoiceSettings read = ChoiceSettings::of(*settings);
    EXPECT_TRUE(read.archivingEnabled);
    EXPECT_TRUE(read.synchronizeDeletions);
    EXPECT_EQ(read.extraFilesHandling, kDeleteExtraFiles);
    EXPECT_EQ(read.secondsSlop, 2u);
    EXPECT_EQ(read.sgMultMods, kSafeguardConflict);
    EXPECT_EQ(read.sgModAndDeleted, kSafeguardConflict);
    EXPECT_EQ(read.sgDestNewer, kReplaceNewerDestination);
    EXPECT_EQ(read.sgNewDifferentMods, kSafeguardConflict);
}

} // namespace
