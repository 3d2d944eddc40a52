/*
 * Writes settings packages to disk, imports them into a launched main window and checks the
 * scripts, roots, actions and rules that result. A package is a folder whose DATA.plist holds the
 * options, including alias records for the folders and an archived list of rules. Successful cases
 * mostly go through import(), which writes the package and runs the importer; refused ones go
 * through expectRefused(), which checks that no script was added and one alert was shown. The last
 * test reads alias records directly, without the importer.
 */
#include "MainWindowTestSupport.h"
#include "SettingsPackageWriter.h"

#include "core/archive/PropertyListEncoding.h"

#include "app/import/Vorn5Importer.h"
#include "app/import/VornAlias.h"
#include "core/model/PathRoot.h"
#include "core/model/Root.h"
#include "core/model/Rule.h"
#include "core/model/RuleCriterion.h"
#include "core/model/RuleMatching.h"
#include "core/model/RuleSubject.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/model/VolumeRoot.h"
#include "support/ExpandingPlist.h"
#include "support/LogCapture.h"
#include "support/Skip.h"

#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <functional>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace vorn;
using test::ArchiveBuilder;

namespace {

// An item as the engine hands it to a rule: a name, and no object on any root.
class NamedItem : public model::RuleSubject {
public:
    explicit NamedItem(QString name) : name_(std::move(name)) {}
    QString name() const override { return name_; }
    QString subpath() const override { return name_; }
    // Two roots with no object on either leave a rule only the name and subpath to go by.
    int numRoots() const override { return 2; }
    const fs::ItemAttributes* objectOnRoot(int) const override { return nullptr; }

private:
    QString name_;
};

class SettingsImport : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The importer works through the delegate, so the window has to be up before a test body
        // runs. The window brings scripts of its own, which is why the tests compare counts with
        // an earlier count.
        launchWindow();
    }
    // Imports the package with these options: the script made, or nullptr.
    model::RunScript* import(const QString& name, const QVariantMap& options) {
        const QString package = test::writeSettingsPackage(dir.path(), name, options);
        return app::Vorn5Importer(*delegate).importPackage(package);
    }
    int scriptCount() { return int(scripts().arrangedObjects().size()); }
    // Imports the package, which must fail: nothing is made, and one alert says why, naming the
    // file of its options and holding `reason`.
    void expectRefused(const QString& package, const QString& reason = {}) {
        // Both counts are taken before the import, so the helper also works in a loop where
        // earlier cases have already added alerts.
        const int count = scriptCount();
        const size_t shown = alerts.shown.size();
        EXPECT_EQ(app::Vorn5Importer(*delegate).importPackage(package), nullptr);
        EXPECT_EQ(scriptCount(), count) << "nothing made";
        // Stops here if no alert came, because back() on an empty list is undefined.
        ASSERT_EQ(alerts.shown.size(), shown + 1);
        const app::Alert& alert = alerts.shown.back();
        EXPECT_EQ(alert.title, QStringLiteral("Vorn couldn't understand this file."));
        EXPECT_TRUE(alert.text.startsWith(QStringLiteral(
            "Please ensure that it was created with the most recent version of Vorn 5.\n\n")))
            << alert.text.toStdString();
        EXPECT_TRUE(alert.text.contains(package + QStringLiteral("/DATA.plist")))
            << alert.text.toStdString();
        // With the default reason this holds for any text, so such callers check only the title,
        // the opening and the file name.
        EXPECT_TRUE(alert.text.contains(reason)) << alert.text.toStdString();
    }
    // Takes the map by value and returns the extended copy. Packages meant to import need this
    // entry: one with version 6 is refused below.
    static QVariantMap withVersion(QVariantMap options) {
        options.insert(QStringLiteral("Version"), 7);
        return options;
    }
    // Where a root chain leads on this machine.
    static QString pathOf(const model::Root* root) {
        // Follows the chain down to its first leaf, whose path is the full one. A root that
        // contains nothing answers for itself, and a null root gives an empty string, so a missing
        // root shows up as a failed comparison and not as a crash.
        if (!root) return {};
        const QList<model::Root*> leaves = root->leafRoots();
        return leaves.isEmpty() ? root->lastSeenFSPath() : leaves.constFirst()->lastSeenFSPath();
    }
    static QStringList entities(const QList<store::ManagedObject*>& objects) {
        QStringList names;
        for (const store::ManagedObject* object : objects)
            names << object->entityName();
        return names;
    }
};

// An object that isn't a Rule stays in the list as nullptr, so the size and positions still match
// those of the stored rules.
QList<model::Rule*> rulesOf(const model::RunScript& script) {
    QList<model::Rule*> rules;
    for (store::ManagedObject* rule : script.settings()->rulesArray())
        rules << dynamic_cast<model::Rule*>(rule);
    return rules;
}

// Sorts its own copy by the "order" value, so a check by position doesn't rely on the order in
// which the relationship hands out its objects.
QList<store::ManagedObject*> inOrder(QList<store::ManagedObject*> objects) {
    std::sort(objects.begin(), objects.end(), [](auto* a, auto* b) {
        return a->value(u"order").toDouble() < b->value(u"order").toDouble();
    });
    return objects;
}

} // namespace

TEST_F(SettingsImport, APackageBecomesAScriptWithItsRootsSettingsActionsAndRules) {
    const QString a = dir.makeFolder(QStringLiteral("Laptop/Documents"));
    const QString b = dir.makeFolder(QStringLiteral("Server/Documents"));
    const QString archive = dir.makeFolder(QStringLiteral("Server/Archive"));
    const QString before = dir.writeFile(QStringLiteral("mount server.sh"), "#!/bin/sh\n");
    const QString after = dir.writeFile(QStringLiteral("notify.sh"), "#!/bin/sh\n");
    // The two rules set all four flags the opposite way, so a flag that was ignored would show in
    // one of them. In a criterion the first number selects its kind, the second is its relation,
    // then come the value as text and a unit.
    const QList<app::Vorn5Rule> rules{
        {QStringLiteral("No temporary files"), true, true, true, false,
         {{0, 3, QStringLiteral(".tmp"), 0}}},
        {QStringLiteral("Backups and odd types"), false, false, false, true,
         {{2, 4, QStringLiteral("bak"), 0}, {8, 4, QStringLiteral("abc"), 0},
          {7, 7, QStringLiteral("3"), 7}}},
    };
    const int before_count = scriptCount();
    // Has to exist before the import, because the message about the dropped type code is written
    // while the rules are read.
    test::LogCapture log;
    model::RunScript* script =
        import(QStringLiteral("Documents mirror"),
               withVersion({{QStringLiteral("SynchDir"), 2},
                            {QStringLiteral("SourceA"), test::aliasRecord(a)},
                            {QStringLiteral("SourceB"), test::aliasRecord(b)},
                            {QStringLiteral("Archive"), test::aliasRecord(archive)},
                            {QStringLiteral("UseArchive"), 1},
                            {QStringLiteral("ArchMode"), 0},
                            {QStringLiteral("DelArchFolders"), 1},
                            {QStringLiteral("DelArchFoldersDays"), 45},
                            {QStringLiteral("ConflictMode"), 0},
                            {QStringLiteral("AliasMode"), 2},
                            {QStringLiteral("ExtraFilesHandling"), 2},
                            {QStringLiteral("ReplaceNewerInTarget"), 1},
                            {QStringLiteral("SynchronizeDeletions"), 0},
                            {QStringLiteral("RunScriptBeforeStarting"), 1},
                            {QStringLiteral("BeforeStartingScript"), test::aliasRecord(before)},
                            {QStringLiteral("RunScriptAfterFinishing"), 1},
                            {QStringLiteral("AfterFinishingScript"), test::aliasRecord(after)},
                            {QStringLiteral("FinishedAction"), 1},
                            {QStringLiteral("PlayFinishedSound"), 1},
                            {QStringLiteral("FinishedSound"), QStringLiteral("Glass")},
                            {QStringLiteral("RulesList"), ArchiveBuilder::rulesList(rules)}}));
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(scriptCount(), before_count + 1);
    EXPECT_EQ(script->name(), QStringLiteral("Documents mirror"));
    EXPECT_EQ(delegate->currentScript(), script) << "selected in the main window";

    // B is the master, first; no placeholder of the new script is left.
    const QList<model::Root*> roots = script->rootsArray();
    ASSERT_EQ(roots.size(), 2);
    EXPECT_EQ(pathOf(roots[0]), b);
    EXPECT_EQ(roots[0]->order(), 0);
    EXPECT_EQ(pathOf(roots[1]), a);
    EXPECT_EQ(roots[1]->order(), 1);
    EXPECT_EQ(script->masterRoot(), roots[0]);
    for (const model::Root* root : roots)
        EXPECT_NE(root->entityName(), QStringLiteral("Root")) << "no unset root";
    // The archive isn't among rootsArray() but continues its numbering: the two sides have orders
    // 0 and 1, the archive has 2.
    ASSERT_NE(script->archive(), nullptr);
    EXPECT_EQ(pathOf(script->archive()), archive);
    EXPECT_EQ(script->archive()->order(), 2);
    // Asks the context and not the script, so a placeholder that was taken off the list but still
    // names the script as its owner is found too.
    auto placeholders = context().fetch(QStringLiteral("Root"));
    ASSERT_TRUE(placeholders.ok());
    for (store::ManagedObject* root : *placeholders)
        EXPECT_FALSE(root->entityName() == QStringLiteral("Root") &&
                     root->toOne(u"rootsOwner") == script);

    store::ManagedObject* settings = script->toOne(u"settings");
    // Some values carry over and others are translated: 45 days stay 45, while ArchMode 0 becomes
    // 4, and ConflictMode 0 and ReplaceNewerInTarget 1 both become 101.
    const struct {
        const char* key;
        QVariant value;
    } expected[] = {
        {"archivingEnabled", true},     {"archiveMode", 4},   {"deleteOldArchiveFolders", true},
        {"deleteOldArchiveFoldersDays", 45}, {"sgMultMods", 101}, {"resolveLinks", true},
        {"extraFilesHandling", 2},      {"sgDestNewer", 101}, {"synchronizeDeletions", false},
    };
    // Comparing as integers lets one loop cover numbers and booleans, with true as 1 and false as
    // 0.
    for (const auto& e : expected)
        EXPECT_EQ(settings->value(QString::fromLatin1(e.key)).toLongLong(), e.value.toLongLong())
            << e.key;

    const QList<store::ManagedObject*> beforeActions = settings->toMany(u"beforeActions");
    ASSERT_EQ(entities(beforeActions), QStringList{QStringLiteral("OpenFileAction")});
    EXPECT_EQ(beforeActions[0]->value(u"url").toString(), QUrl::fromLocalFile(before).toString());
    // The order matters for what happens after a run: first the script file is opened, then comes
    // the power action, then the sound.
    const QList<store::ManagedObject*> afterActions = inOrder(settings->toMany(u"afterActions"));
    EXPECT_EQ(entities(afterActions),
              (QStringList{"OpenFileAction", "PowerAction", "PlaySoundAction"}));
    // A plain condition instead of an assertion: a wrong count has already been reported above,
    // and the checks of the rules below still run.
    if (afterActions.size() == 3) {
        EXPECT_EQ(afterActions[0]->value(u"url").toString(), QUrl::fromLocalFile(after).toString());
        EXPECT_EQ(afterActions[1]->value(u"kind").toInt(), 1) << "sleep";
        EXPECT_EQ(afterActions[2]->value(u"soundName").toString(), QStringLiteral("Glass"));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(afterActions[i]->value(u"order").toInt(), i) << "numbered";
    }

    // The rules match as they did: the first excludes temporary files by name.
    const QList<model::Rule*> imported = rulesOf(*script);
    ASSERT_EQ(imported.size(), 2);
    EXPECT_EQ(imported[0]->name(), QStringLiteral("No temporary files"));
    EXPECT_TRUE(imported[0]->enabled());
    EXPECT_EQ(imported[0]->action(), 1);
    EXPECT_EQ(imported[0]->decisionTree()->entityName(), QStringLiteral("ANDRuleCriterion"));
    model::RuleMatching matching;
    // The two names differ only in their ending, so a rule that matched everything or nothing
    // would fail one of these checks.
    EXPECT_TRUE(imported[0]->appliesTo(NamedItem(QStringLiteral("draft.tmp")), matching));
    EXPECT_FALSE(imported[0]->appliesTo(NamedItem(QStringLiteral("draft.txt")), matching));
    // The second: an any-group matching on both sides, its type code "abc" left out.
    EXPECT_FALSE(imported[1]->enabled());
    EXPECT_EQ(imported[1]->action(), 0);
    const model::RuleCriterion* tree = imported[1]->decisionTree();
    EXPECT_EQ(tree->entityName(), QStringLiteral("ORRuleCriterion"));
    EXPECT_TRUE(tree->matchAll());
    const QList<model::RuleCriterion*> leaves = tree->members();
    // Three criteria went in and two come out, still in their order: leaving one out doesn't cost
    // the rule its others.
    ASSERT_EQ(entities({leaves.begin(), leaves.end()}),
              (QStringList{"FileExtensionRuleCriterion", "SizeRuleCriterion"}));
    for (const model::RuleCriterion* leaf : leaves)
        EXPECT_TRUE(leaf->matchAll()) << "from the group";
    // 3 with unit 7 is 3 * 1024 * 1024 * 1024 = 3221225472 bytes. That is past the range of a
    // signed 32-bit integer, hence the 64-bit read.
    EXPECT_EQ(leaves[1]->value(u"size").toULongLong(), 3221225472ull);
    EXPECT_EQ(leaves[1]->rel(), 7);
    // What was left out is named in the log, so the loss isn't silent.
    EXPECT_TRUE(log.text().contains(QStringLiteral("\"abc\""))) << log.text().toStdString();
}

TEST_F(SettingsImport, ASideThatIsGoneBecomesAnUnsetRootInItsPlaceAndABackupStaysABackup) {
    const QString present = dir.makeFolder(QStringLiteral("Present"));
    // Only names a path; no folder is made there, so an alias record for it leads nowhere.
    const QString gone = dir.filePath(QStringLiteral("Gone"));
    // Direction 1 makes A the master, 2 makes B the master, and 0 has none. The master's root
    // comes first, so with direction 2 and B gone the unset root is at position 0 and A follows
    // it. A lost side keeps its role: were the master dropped, a backup would turn into a two-way
    // sync.
    const struct {
        const char* what;
        int direction;
        QString a, b;
        QStringList entitiesInOrder; // "Root" for an unset root
        int master;                  // the order of the master root; -1 none
    } cases[] = {
        {"the master A gone", 1, gone, present, {"Root", "PathRoot"}, 0},
        {"the master B gone", 2, present, gone, {"Root", "PathRoot"}, 0},
        {"the backup's destination gone", 1, present, gone, {"PathRoot", "Root"}, 0},
        {"a two-way sync with one side gone", 0, gone, present, {"Root", "PathRoot"}, -1},
        {"an unknown direction reads no side", 5, present, present, {"Root", "Root"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model::RunScript* script =
            import(QStringLiteral("Sides"), withVersion({{QStringLiteral("SynchDir"), c.direction},
                                                         {QStringLiteral("SourceA"), test::aliasRecord(c.a)},
                                                         {QStringLiteral("SourceB"), test::aliasRecord(c.b)}}));
        ASSERT_NE(script, nullptr);
        const QList<model::Root*> roots = script->rootsArray();
        ASSERT_EQ(roots.size(), 2);
        QStringList kinds;
        for (const model::Root* root : roots) {
            // A resolved side is a chain ending at the folder; its top's kind varies by volume.
            kinds << (root->entityName() == QStringLiteral("Root") ? QStringLiteral("Root")
                                                                 : QStringLiteral("PathRoot"));
            // The order has to equal the position in the list for an unset root too, since the
            // sides are told apart by it.
            EXPECT_EQ(root->order(), roots.indexOf(root));
        }
        EXPECT_EQ(kinds, c.entitiesInOrder);
        // -1 stands for the two cases without a master, the two-way sync and the unknown
        // direction.
        if (c.master < 0)
            EXPECT_EQ(script->masterRoot(), nullptr);
        else
            EXPECT_EQ(script->masterRoot(), roots.value(c.master)) << "still a backup";
        EXPECT_EQ(script->archive(), nullptr);
    }
}

TEST_F(SettingsImport, AVolumeRootKeepsTheVolumesUUIDAndNothingIsWrittenOnTheChosenFolder) {
    // Mounting a loop image needs root rights, so this comes before anything is created.
    VORN_SKIP_UNLESS_ROOT();
    const QString uuid = test::freshFileSystemUuid();
    test::ImageGuard image(test::makeExt4Image(dir, QStringLiteral("disk.img"), uuid, "Backup"));
    const QString mountPoint = dir.makeFolder(QStringLiteral("Backup"));
    // Declared before the mount, so that an assertion failing later still runs the cleanup. Locals
    // are destroyed in reverse order, so this guard acts before the one of the image that is
    // mounted here.
    test::MountPointGuard unmount(mountPoint);
    test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop"),
                                                 image.imagePath(), mountPoint});
    // Made only after the mount, so the folder lies on the image's file system and not in the
    // directory hidden beneath it.
    ASSERT_TRUE(QDir().mkpath(mountPoint + QStringLiteral("/Users/me/Documents")));
    const QString chosen = mountPoint + QStringLiteral("/Users/me/Documents");
    const QString other = dir.makeFolder(QStringLiteral("Other"));

    // The record gives the path as seen from the volume, "/Users/me/Documents", and the mount
    // point separately; the import has to join the two to arrive at `chosen`.
    model::RunScript* script = import(
        QStringLiteral("Volume"),
        withVersion({{QStringLiteral("SynchDir"), 1},
                     {QStringLiteral("SourceA"),
                      test::aliasRecord(QStringLiteral("/Users/me/Documents"), mountPoint)},
                     {QStringLiteral("SourceB"), test::aliasRecord(other)}}));
    ASSERT_NE(script, nullptr);
    // value(0) gives nullptr for an empty list, which the next check reports. Direction 1 puts A,
    // the side on the volume, first.
    const model::Root* top = script->rootsArray().value(0);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(pathOf(top), chosen);
    // The volume of the chain is the one root whose kind is a volume.
    const model::VolumeRoot* volume = nullptr;
    // Walks from the top root down through the contained ones until there are no more.
    for (const model::Root* root = top; root; root = root->anyContainedRoot())
        if (auto* v = dynamic_cast<const model::VolumeRoot*>(root)) volume = v;
    ASSERT_NE(volume, nullptr);
    // The UUID is kept in capitals, whatever case the file system was made with.
    EXPECT_EQ(volume->volumeUUID(), uuid.toUpper());
    // With no buffer and size 0, getxattr only returns the attribute's length, and -1 if there is
    // no such attribute. A result below 0 therefore means that the folder wasn't marked.
    EXPECT_LT(::getxattr(QFile::encodeName(chosen).constData(), "user.org.vorn.fakeVolumeUUID",
                         nullptr, 0),
              0)
        << "no made-up UUID on the chosen folder";
}

TEST_F(SettingsImport, ARulesListOrPackageItCantReadFailsCleanlyAndMakesNothing) {
    const QString folder = dir.makeFolder(QStringLiteral("A"));
    // A rules list whose rule's criteria are the list itself: a cycle.
    ArchiveBuilder cycle;
    // Made empty at first, because the rule needs a reference to the list before the list can hold
    // the rule. setArrayMembers() then closes the loop: list, rule, criteria, list.
    const auto list = cycle.array({});
    const auto rule = cycle.object(QStringLiteral("Rule"),
                                   {{"RuleName", ArchiveBuilder::ref(cycle.string(QStringLiteral("loop")))},
                                    {"RuleCriteria", ArchiveBuilder::ref(list)}});
    cycle.setArrayMembers(list, {rule});
    // Criteria nested 10,000 arrays deep.
    ArchiveBuilder deep;
    auto inner = deep.array({});
    // Builds from the inside out, each new array holding the one before. A reader that recursed
    // without a limit could use up its stack on this.
    for (int i = 0; i < 10000; ++i)
        inner = deep.array({inner});
    const auto deepRule = deep.object(QStringLiteral("Rule"), {{"RuleCriteria", ArchiveBuilder::ref(inner)}});
    // A criterion of a class the import doesn't know.
    ArchiveBuilder unknown;
    const auto stranger = unknown.object(QStringLiteral("NSURL"), {{"NS.relative", ArchiveBuilder::ref(unknown.string(QStringLiteral("file:///")))}});
    const auto strangeRule = unknown.object(
        QStringLiteral("Rule"), {{"RuleCriteria", ArchiveBuilder::ref(unknown.array({stranger}))}});

    const struct {
        const char* what;
        QVariantMap options;
    } cases[] = {
        {"a reference cycle",
         withVersion({{QStringLiteral("RulesList"), cycle.finish(list)}})},
        {"nesting 10,000 deep",
         withVersion({{QStringLiteral("RulesList"), deep.finish(deep.array({deepRule}))}})},
        {"an unknown class",
         withVersion({{QStringLiteral("RulesList"), unknown.finish(unknown.array({strangeRule}))}})},
        {"not an archive", withVersion({{QStringLiteral("RulesList"), QByteArray("bplist00junk")}})},
        {"version 6", {{QStringLiteral("Version"), 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case also gets a valid direction and source, so the refusal comes from the damaged
        // entry alone. It also means that an import giving up halfway would leave a script to be
        // counted.
        QVariantMap options = c.options;
        options.insert(QStringLiteral("SynchDir"), 1);
        options.insert(QStringLiteral("SourceA"), test::aliasRecord(folder));
        expectRefused(test::writeSettingsPackage(dir.path(), QStringLiteral("Damaged"), options));
    }
    // A package without its options at all.
    expectRefused(dir.makeFolder(QStringLiteral("Empty.vrnd")));
}

TEST_F(SettingsImport, OptionsThatAreNoSmallFlatFileAreRefusedBeforeTheyAreReadIn) {
    // Returns a function that writes these bytes to whatever path it is given later. It holds its
    // own copy, because the array passed in may be a temporary.
    const auto write = [](const QByteArray& bytes) {
        return [bytes](const QString& path) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(bytes), bytes.size());
        };
    };
    // Twenty lists around a small map, far fewer than in the XML case, are already deeper than
    // options may go.
    QVariant nested = QVariantMap{{QStringLiteral("Version"), 7}};
    for (int i = 0; i < 20; ++i)
        nested = QVariantList{nested};
    const Result<QByteArray> nestedBinary =
        archive::binaryPlistFromMap({{QStringLiteral("Version"), 7}, {QStringLiteral("Deep"), nested}});
    ASSERT_TRUE(nestedBinary);
    // `reason` is a piece of the alert's text. It shows which check refused the file, so a case
    // can't pass just because the content failed to parse later on.
    const struct {
        const char* what;
        std::function<void(const QString&)> make;
        QString reason;
    } cases[] = {
        {"XML nested 200,000 deep",
         write("<plist><dict><key>Version</key><integer>7</integer><key>Deep</key>" +
               QByteArray("<array>").repeated(200'000) + QByteArray("</array>").repeated(200'000) +
               "</dict></plist>"),
         QStringLiteral("nested more than")},
        {"binary lists nested deeper than options go", write(nestedBinary.value()),
         QStringLiteral("nested more than")},
        {"a binary list that expands to gigabytes", write(test::expandingPlist()),
         QStringLiteral("takes more than")},
        {"a link to /dev/zero",
         [](const QString& path) {
             // /dev/zero delivers bytes without end, so reading through this link wouldn't finish.
             // It has to be refused for being a link.
             ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0);
         },
         QStringLiteral("is a link")},
        {"a FIFO",
         [](const QString& path) {
             // Nothing writes to this FIFO, so simply opening it for reading would block the test.
             ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
         },
         QStringLiteral("is not a regular file")},
        {"larger than options ever are",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 9 << 20 is 9,437,184 bytes. Setting the length is enough, since the size alone has
             // to cause the refusal.
             ASSERT_TRUE(file.resize(qint64(9) << 20));
         },
         QStringLiteral("is larger than")},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, numbered from 1. symlink() and mkfifo() fail if the
        // path already exists, so a DATA.plist left by an earlier case would be in the way.
        const QString package = dir.makeFolder(QStringLiteral("Crafted %1.vrnd").arg(++n));
        // A failed assertion inside a maker leaves only that function; the loop still goes on to
        // expectRefused().
        c.make(package + QStringLiteral("/DATA.plist"));
        expectRefused(package, c.reason);
    }
}

TEST_F(SettingsImport, OptionsAndCriteriaTakeTheCurrentCodes) {
    // Each row sets one old option and names the setting it ends up in. ArchMode 7 and
    // ExtraFilesHandling 5 aren't copied over but become 0, while ArchMode 3 stays 3.
    const struct {
        const char* key;
        int old;
        const char* setting;
        int expected;
    } options[] = {
        {"ArchMode", 0, "archiveMode", 4},        {"ArchMode", 3, "archiveMode", 3},
        {"ArchMode", 7, "archiveMode", 0},        {"ConflictMode", 1, "sgMultMods", 100},
        {"ReplaceNewerInTarget", 0, "sgDestNewer", 100},
        {"ExtraFilesHandling", 5, "extraFilesHandling", 0},
        {"AliasMode", 1, "resolveLinks", 0},
    };
    for (const auto& o : options) {
        SCOPED_TRACE(std::string(o.key) + " " + std::to_string(o.old));
        // These packages give no direction and no sources, and a script is still made: such gaps
        // don't make a package unreadable.
        model::RunScript* script =
            import(QStringLiteral("Options"), withVersion({{QString::fromLatin1(o.key), o.old}}));
        ASSERT_NE(script, nullptr);
        EXPECT_EQ(script->toOne(u"settings")->value(QString::fromLatin1(o.setting)).toInt(), o.expected);
    }

    // Sizes are multiplied out: "5" with unit 5 is 5 * 1024 = 5120. Kinds are renumbered, 0 to 2,
    // 2 to 1 and 3 to 0. A creator's four characters become one number, first character highest:
    // "ttxt" is 0x74, 0x74, 0x78, 0x74. The date is converted to UTC, so 10:00 at +0200 is 08:00.
    // An unknown size unit keeps the criterion with size 0, whereas an unknown kind of criterion
    // is left out.
    const struct {
        const char* what;
        app::Vorn5RuleCriterion old;
        QString entity; // empty: left out
        const char* key;
        QVariant value;
    } criteria[] = {
        {"size 5 KB", {7, 7, QStringLiteral("5"), 5}, QStringLiteral("SizeRuleCriterion"), "size",
         quint64(5120)},
        {"an unknown size unit", {7, 7, QStringLiteral("5"), 9}, QStringLiteral("SizeRuleCriterion"),
         "size", quint64(0)},
        {"kind 0: a link", {5, 4, QStringLiteral("0"), 0}, QStringLiteral("KindRuleCriterion"), "kind", 2},
        {"kind 2: a folder", {5, 4, QStringLiteral("2"), 0}, QStringLiteral("KindRuleCriterion"), "kind", 1},
        {"kind 3: a file", {5, 4, QStringLiteral("3"), 0}, QStringLiteral("KindRuleCriterion"), "kind", 0},
        {"a creator code", {9, 4, QStringLiteral("ttxt"), 0}, QStringLiteral("CreatorRuleCriterion"),
         "creator", 0x74747874u},
        {"a creator of five characters", {9, 4, QStringLiteral("ttxtt"), 0}, {}, nullptr, {}},
        {"an age of 3 weeks", {3, 9, QStringLiteral("3"), 1}, QStringLiteral("DateModifiedRuleCriterion"),
         "count", 3},
        {"a fixed date", {4, 6, QStringLiteral("2007-05-03 10:00:00 +0200"), 0},
         QStringLiteral("DateCreatedRuleCriterion"), "date",
         QDateTime(QDate(2007, 5, 3), QTime(8, 0), Qt::UTC)},
        {"a label", {6, 4, QStringLiteral("3"), 0}, QStringLiteral("LabelRuleCriterion"), "label", 3},
        {"a kind of criterion from later", {12, 4, QStringLiteral("x"), 0}, {}, nullptr, {}},
    };
    for (const auto& c : criteria) {
        SCOPED_TRACE(c.what);
        const QList<app::Vorn5Rule> rules{{QStringLiteral("r"), true, true, true, false, {c.old}}};
        model::RunScript* script = import(
            QStringLiteral("Criteria"),
            withVersion({{QStringLiteral("RulesList"), ArchiveBuilder::rulesList(rules)}}));
        ASSERT_NE(script, nullptr);
        const QList<model::Rule*> imported = rulesOf(*script);
        // The rule itself has to survive even where its only criterion is dropped.
        ASSERT_EQ(imported.size(), 1);
        const QList<model::RuleCriterion*> leaves = imported[0]->decisionTree()->members();
        // Such a row has no key to look up and there is no leaf to read it from, so the remaining
        // checks are skipped.
        if (c.entity.isEmpty()) {
            EXPECT_TRUE(leaves.isEmpty());
            continue;
        }
        ASSERT_EQ(leaves.size(), 1);
        EXPECT_EQ(leaves[0]->entityName(), c.entity);
        EXPECT_EQ(leaves[0]->value(QString::fromLatin1(c.key)), c.value);
        // The relation passes through as it was, also where the value is translated: for kind 0
        // the value becomes 2 but the relation stays 4.
        EXPECT_EQ(leaves[0]->rel(), c.old.rel);
    }
}

TEST_F(SettingsImport, TheFileMenuAsksForAPackageInASheetAndImportsTheOneChosen) {
    const QString package = test::writeSettingsPackage(
        dir.path(), QStringLiteral("Chosen"),
        withVersion({{QStringLiteral("SynchDir"), 0}, {QStringLiteral("UseArchive"), 1}}));
    const int count = scriptCount();
    QAction* item = menuItem(app::Command::ImportSettings);
    ASSERT_NE(item, nullptr);
    // trigger() has to return while the sheet is still open. A dialog that ran its own event loop
    // would hold the test here.
    item->trigger();
    auto* panel = window().findChild<QFileDialog*>(QStringLiteral("importPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    EXPECT_EQ(panel->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
    panel->selectFile(package);
    // done() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog*>(panel)->done(QDialog::Accepted);
    // The script is there as soon as done() returns, so the import runs as part of closing the
    // sheet.
    EXPECT_EQ(scriptCount(), count + 1);
    ASSERT_NE(delegate->currentScript(), nullptr);
    EXPECT_EQ(delegate->currentScript()->name(), QStringLiteral("Chosen"));
}

TEST_F(SettingsImport, APackageWrittenInTheXmlFormReadsTheSame) {
    const QString source = dir.makeFolder(QStringLiteral("Music"));
    const QString package = dir.makeFolder(QStringLiteral("Music.vrnd"));
    // Has the same keys as the other packages but in XML types: the sound switch is <true/> where
    // the first test uses 1, and the alias record is base64 text inside <data>.
    const QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\"><dict>\n"
        "<key>Version</key><integer>7</integer>\n"
        "<key>SynchDir</key><integer>1</integer>\n"
        "<key>ArchMode</key><integer>3</integer>\n"
        "<key>FinishedSound</key><string>Ping</string>\n"
        "<key>PlayFinishedSound</key><true/>\n"
        "<key>SourceA</key><data>" + test::aliasRecord(source).toBase64() + "</data>\n"
        "</dict></plist>\n";
    dir.writeFile(QStringLiteral("Music.vrnd/DATA.plist"), xml);
    // Calls the importer directly, because import() would write a package of its own instead of
    // using this XML.
    model::RunScript* script = app::Vorn5Importer(*delegate).importPackage(package);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->toOne(u"settings")->value(u"archiveMode").toInt(), 3);
    // Only SourceA is given, yet there are two roots: the missing side still gets its place, and
    // direction 1 makes A the master.
    ASSERT_EQ(script->rootsArray().size(), 2);
    EXPECT_EQ(pathOf(script->masterRoot()), source);
    const QList<store::ManagedObject*> after = script->toOne(u"settings")->toMany(u"afterActions");
    // Neither a script nor a finished action is switched on in this package, so the sound is the
    // only action.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0]->value(u"soundName").toString(), QStringLiteral("Ping"));
}

TEST_F(SettingsImport, AnAliasRecordIsReadWithinItsOwnBytes) {
    const QString folder = dir.makeFolder(QStringLiteral("Target"));
    const QByteArray good = test::aliasRecord(folder);
    QByteArray wrongVersion = good;
    // Only this byte differs from the whole record, so the refusal can only come from the version
    // it belongs to.
    wrongVersion[7] = 3;
    QByteArray itemPastTheEnd = good;
    // Now the record claims 8 bytes more than it has. Going by the size field alone would read
    // past the end of the array.
    itemPastTheEnd.chop(8); // the size field still says the whole length
    QByteArray sizeCutsThePath = good;
    // These two bytes are the size, high byte first: 0 * 256 + 160 = 160. The bytes after that are
    // still there but no longer belong to the record, so the path mustn't be taken from them.
    sizeCutsThePath[4] = 0;
    sizeCutsThePath[5] = char(160); // the path item no longer fits
    // The second row splits the folder into "/Target" and the mount point it lies below, and must
    // give the same path as the first. Records that can't be read give no path at all, not an
    // empty one.
    const struct {
        const char* what;
        QByteArray record;
        std::optional<QString> path;
    } cases[] = {
        {"a whole record", good, folder},
        {"below a mount point", test::aliasRecord(QStringLiteral("/Target"), dir.path()), folder},
        {"of another version", wrongVersion, std::nullopt},
        {"cut short", itemPastTheEnd, std::nullopt},
        {"an item past the size it gives", sizeCutsThePath, std::nullopt},
        {"shorter than its header", good.left(100), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
        {"a relative path", test::aliasRecord(QStringLiteral("Target")), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(app::VornAlias(c.record).path(), c.path);
    }
    // Here the record is whole; it gives no path because the folder it names was never created.
    EXPECT_EQ(app::VornAlias(test::aliasRecord(dir.filePath(QStringLiteral("Gone")))).path(),
              std::nullopt)
        << "a target that is gone doesn't resolve";
}
