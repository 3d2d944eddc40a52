/*
 * Checks which settings file settingsFileForRun picks from the store's owner, the user who started
 * the engine and whether the environment was cleaned. An empty result goes with an engine that
 * runs as the owner in their own environment; the other cases get a path under the owner's home.
 */
#include "engine/ProcessIdentity.h"

#include <gtest/gtest.h>

using namespace vorn::engine;

TEST(SettingsFileForRun, AnEngineActingForSomeoneElseReadsTheOwnersFileByPath) {
    StoreOwner owner;
    owner.uid = 1000;
    owner.home = QStringLiteral("/home/ann");
    // With no home the path starts at /nonexistent, not at the starter's home.
    StoreOwner homeless = owner;
    homeless.home.clear();
    const QString annsFile = QStringLiteral("/home/ann/.config/Vorn/Vorn Engine.conf");
    const struct {
        const char* what;
        StoreOwner owner;
        uid_t startedBy;
        bool cleaned;
        QString file;
    } cases[] = {
        {"the owner's own engine, their own environment", owner, 1000, false, QString()},
        {"set-uid, started by the owner (then root for them)", owner, 1000, true, annsFile},
        {"started by root for the owner", owner, 0, false, annsFile},
        {"started by root for root's store", StoreOwner{}, 0, false, QString()},
        {"an owner without a home", homeless, 0, false,
         QStringLiteral("/nonexistent/.config/Vorn/Vorn Engine.conf")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            settingsFileForRun(c.owner, c.startedBy, c.cleaned, QStringLiteral("Vorn Engine")),
            c.file)
            << c.what;
}
