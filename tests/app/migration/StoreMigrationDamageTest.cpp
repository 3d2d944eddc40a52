// An old store whose objects contain themselves: the conversion leaves the damaged script out,
// names it, and converts the rest; the old store with the script in it is kept.
#include "MigrationFixture.h"

#include "core/store/StoreError.h"
#include "support/LoopingCriteria.h"

#include <QFileInfo>

#include <functional>

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

// Each script made here gets a Settings object of its own, which the first case needs: it hangs
// its looping rule there. Names are sorted so that the order in which the store returns scripts
// doesn't matter.
struct StoreMigrationDamage : MigrationTest {
    static ManagedObject* script(VersionedStore& v, const char* entity, const char* name) {
        ManagedObject* made = v.insert(entity, {{u"name", QString::fromLatin1(name)}});
        made->setToOne(u"settings", v.insert("Settings"));
        return made;
    }
    QStringList convertedScriptNames() {
        VersionedStore current = openCurrent();
        QStringList names;
        for (ManagedObject* s : current.all("Script"))
            names << s->value(u"name").toString();
        names.sort();
        return names;
    }
};

} // namespace

// Each case damages the script "Damaged" before the save and gives the words that must end the
// refusal's description, after "is damaged: ". The other scripts are the same in both cases and
// must come through.
TEST_F(StoreMigrationDamage, AVersion3ScriptThatContainsItselfIsLeftOutAndNamed) {
    const struct {
        const char* what;
        std::function<void(VersionedStore&, ManagedObject* damaged)> damage;
        const char* said;
    } cases[] = {
        {"a rule whose criteria contain themselves",
         [](VersionedStore& v, ManagedObject* damaged) {
             addRuleWithLoopingCriteria(*v.context, damaged->toOne(u"settings"),
                                        QStringLiteral("Skip"));
         },
         "a criterion of its rule \"Skip\" contains itself"},
        {"an encrypted root that contains itself",
         [](VersionedStore& v, ManagedObject* damaged) {
             // The shortest loop there is: the root is made its own container. It is put among the
             // script's roots as well, so that it belongs to the damaged script.
             ManagedObject* root =
                 v.insert("PathRoot", {{u"name", "Vault"}, {u"path", "/v"}, {u"encrypted", true}});
             damaged->addToMany(u"roots", root);
             root->setToOne(u"containedByRoot", root);
         },
         "its root \"Vault\" contains itself"},
    };
    int folder = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder for each case, case1 and case2, keeps the store and kept files of the first out
        // of the second.
        storePath = dir.makeFolder(QStringLiteral("case%1").arg(++folder)) +
                    QStringLiteral("/Vorn6Pro.vorndata");
        // progress belongs to the fixture and lives through both cases; without this the second
        // would find the first one's refusal too.
        progress.refused.clear();
        {
            // The block closes this store before the migration opens the same file.
            VersionedStore v3 = openAs(QStringLiteral("Scripts_v3"));
            ManagedObject* damaged = script(v3, "RunScript", "Damaged");
            ManagedObject* sound = script(v3, "RunScript", "Sound");
            sound->addToMany(u"roots",
                             v3.insert("PathRoot", {{u"path", "/s"}, {u"encrypted", true}}));
            ManagedObject* batch = script(v3, "BatchScript", "Both");
            // The batch holds the damaged script and the sound one, to show that it loses just the
            // damaged one and isn't left out itself.
            batch->addToMany(u"scripts", damaged);
            batch->addToMany(u"scripts", sound);
            c.damage(v3, damaged);
            v3.save();
        }

        migrateOrFail(QStringLiteral("Scripts_v3"));

        // Four steps run from Scripts_v3, yet the script is refused once: the later steps no
        // longer meet it.
        ASSERT_EQ(progress.refused.size(), 1);
        const Error& refusal = progress.refused.first();
        EXPECT_EQ(refusal.code(), store::kStoreObjectsLoop);
        EXPECT_EQ(
            refusal.description(),
            QStringLiteral("The script \"Damaged\" is damaged: %1").arg(QString::fromUtf8(c.said)));
        EXPECT_EQ(refusal.userInfo().value(QStringLiteral("keptStore")).toString(),
                  keptPath("Scripts_v3"));
        EXPECT_EQ(stampOf(storePath), QStringLiteral("Scripts_v7"));
        EXPECT_EQ(convertedScriptNames(), QStringList({"Both", "Sound"}));
        VersionedStore current = openCurrent();
        ManagedObject* both = nullptr;
        for (ManagedObject* s : current.all("BatchScript"))
            both = s;
        ASSERT_NE(both, nullptr);
        ASSERT_EQ(both->toMany(u"scripts").size(), 1);
        EXPECT_EQ(both->toMany(u"scripts").first()->value(u"name").toString(), "Sound");
        // Vault goes with its script, so in both cases the one PathRoot left is Sound's.
        EXPECT_TRUE(current.only("PathRoot")->value(u"encrypted").toBool());
        // The damaged script is still in the store as it was before the upgrade.
        ASSERT_TRUE(QFileInfo::exists(keptPath("Scripts_v3")));
        EXPECT_EQ(stampOf(keptPath("Scripts_v3")), QStringLiteral("Scripts_v3"));
    }
}
