/*
 * Checks what app::updaterCustomizeProfileInfo reports about the scripts in a store, and the
 * helpers that turn a root or a criterion tree into a kind string. A UsageProfile test fills a
 * temporary store through insert, runScript, root and addRun, then compares the resulting entries,
 * mostly as "key value" lines whose order and absence count as much as their text. One test plants
 * telling names in the model and searches the entries and the finished address for them. The last
 * test uses the running application with a local server instead, and reads the profile back from
 * the request it sent.
 */
#include "UpdateCheckFixture.h"

#include "app/base/AppDefaults.h"
#include "app/updates/UsageProfile.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/store/OrderedMembers.h"
#include "core/util/UserDefaults.h"

#include <QDateTime>
#include <QSysInfo>
#include <QTest>
#include <QTimeZone>
#include <QUrlQuery>

using namespace vorn;
using namespace vorn::test;

namespace {

// The user the profile is made for. A script's runAsUser is compared with it: 501 gives "self", 0
// gives "root" and 502 gives "other".
constexpr uid_t kUser = 501;

// A store of the test's own with helpers to fill it.
class UsageProfile : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = store::ObjectStore::open(dir.filePath(QStringLiteral("Scripts.vorndata")),
                                               model::scriptsModelWithClasses(),
                                               store::OpenMode::ReadWriteCreate);
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with a
        // null context.
        ASSERT_TRUE(opened.ok());
        auto made = store::ObjectContext::create(*opened);
        ASSERT_TRUE(made.ok());
        context = std::move(*made);
    }

    store::ManagedObject* insert(const char* entity) {
        return context->insert(QString::fromLatin1(entity));
    }
    // Gives a script that runs as kUser, with a Settings object of its own whose other values stay
    // at the model's defaults. The tests change those settings afterwards through
    // toOne(u"settings").
    store::ManagedObject* runScript(const QString& name = QStringLiteral("Untitled")) {
        store::ManagedObject* script = insert("RunScript");
        script->setValue(u"name", name);
        // The counter goes up with each script, so the first has order 0 and the next 1. A batch
        // script made by hand must take its number from the same counter to come after the scripts
        // before it.
        script->setValue(u"order", double(order++));
        store::ManagedObject* settings = insert("Settings");
        settings->setValue(u"runAsUser", qint64(kUser));
        script->setToOne(u"settings", settings);
        return script;
    }
    // Without a script the root stays out of any "roots" list. That is what an archive or a
    // contained root needs, since a root in the list would get a numbered Root entry of its own.
    store::ManagedObject* root(const char* entity, store::ManagedObject* script = nullptr) {
        store::ManagedObject* made = insert(entity);
        if (script) store::ordered::append(script, u"roots", made);
        return made;
    }
    void addRun(store::ManagedObject* script, const QDateTime& start, const QDateTime& end) {
        store::ManagedObject* run = insert("RunLog");
        run->setValue(u"startTime", start);
        // An invalid end leaves endTime unset instead of storing an invalid date.
        if (end.isValid()) run->setValue(u"endTime", end);
        script->addToMany(u"runLogs", run);
    }
    // The profile's entries past the base ones, as "key value".
    QStringList scriptEntries(QList<app::ProfileEntry> entries = {}) {
        // The function appends to the list it is given, so the size beforehand marks where its own
        // entries start. With the default empty list that is 0 and all entries are returned.
        const qsizetype base = entries.size();
        app::updaterCustomizeProfileInfo(entries, *context, kUser);
        QStringList lines;
        for (qsizetype i = base; i < entries.size(); ++i) {
            const app::ProfileEntry& entry = entries.at(i);
            // The visible texts must equal the sent ones, so that what a user can be shown is what
            // goes out. Checking it here covers each test that uses this helper.
            EXPECT_EQ(entry.visibleKey, entry.key);
            EXPECT_EQ(entry.visibleValue, entry.value);
            lines << entry.key + QLatin1Char(' ') + entry.value.toString();
        }
        return lines;
    }

    // Declared before context, so it is destroyed after it: the store is let go before its folder.
    TempDir dir;
    std::unique_ptr<store::ObjectContext> context;
    int order = 0;
};

// A time on one fixed day. UTC has no daylight saving change, so differences between two of these
// are the same in any time zone the tests run in.
QDateTime at(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 1), QTime(hour, minute), QTimeZone::utc());
}

} // namespace

TEST_F(UsageProfile, TheExampleBackupScriptGivesItsEntries) {
    store::ManagedObject* script = runScript();
    store::ManagedObject* master = root("PathRoot", script);
    master->setValue(u"path", QStringLiteral("/srv/data"));
    // No volumeUUID is set, which is why this root is reported as "volnouuid".
    root("VolumeRoot", script);
    // The master is one of the script's own roots. With it the script counts as a backup; the
    // script of the next test has two roots and no master and counts as a sync.
    script->setToOne(u"masterRoot", master);
    // An hour from the end of the first run to the start of the second.
    addRun(script, at(11, 30), at(11, 45));
    // The earlier run is added last, so the interval has to follow the start times and not the
    // order of adding. From 10:30 to 11:30 is 3600 seconds; measured from start to start it would
    // be 5400.
    addRun(script, at(10, 0), at(10, 30));
    ASSERT_TRUE(context->save().ok());

    // The 100s and the 0 for encryption come from settings this test leaves alone, so a changed
    // model default shows up here too.
    EXPECT_EQ(scriptEntries(), (QStringList{
                                   QStringLiteral("RunScript0Root0 path"),
                                   QStringLiteral("RunScript0Root1 volnouuid"),
                                   QStringLiteral("RunScript0Type backup"),
                                   QStringLiteral("RunScript0ExtraFiles 1"),
                                   QStringLiteral("RunScript0SGDestNewer 100"),
                                   QStringLiteral("RunScript0SGMultMods 100"),
                                   QStringLiteral("RunScript0RunAsUser self"),
                                   QStringLiteral("RunScript0UsesEncryption 0"),
                                   QStringLiteral("RunScript0AvgRunInterval 3600"),
                               }));
}

// Sets the options that add entries or change their values. Nothing is saved before the profile is
// made, so the entries have to come from the objects as they stand in the context.
TEST_F(UsageProfile, ASyncScriptWithAnArchiveAndABatchGiveTheirEntries) {
    store::ManagedObject* sync = runScript();
    root("PathRoot", sync);
    root("PathRoot", sync);
    store::ManagedObject* settings = sync->toOne(u"settings");
    settings->setValue(u"archivingEnabled", true);
    settings->setValue(u"archiveMode", 2);
    settings->setValue(u"compressArchive", true);
    settings->setValue(u"deleteOldArchiveFolders", true);
    settings->setValue(u"deleteOldArchiveFoldersDays", 45);
    // This limit replaces the default in its entry, while the other two SG entries keep 100.
    settings->setValue(u"sgModAndDeleted", 50);
    // The profile may tell that a password is there, as UsesEncryption 1, but not its bytes; the
    // exact list below has no place for them.
    settings->setValue(u"encryptionPWData", QByteArray("scrambled"));
    settings->setValue(u"runAsUser", qint64(0));
    // Attached as the archive and not among the roots, so it appears as RootArchive and there is
    // no Root2.
    sync->setToOne(u"archive", root("DiskImageRoot"));
    store::ManagedObject* rule = insert("Rule");
    rule->setValue(u"order", 0.0);
    rule->setToOne(u"decisionTree", insert("PathRuleCriterion"));
    settings->addToMany(u"rules", rule);
    // An interval needs two runs, so the expected list has no AvgRunInterval line.
    addRun(sync, at(10, 0), at(10, 30)); // one run: no interval

    store::ManagedObject* batch = insert("BatchScript");
    batch->setValue(u"order", double(order++));
    // The batch reports how many scripts it holds. Its key has the number 1 because scripts and
    // batches share one numbering, in which the sync script took 0.
    batch->setToMany(u"scripts", {sync});

    EXPECT_EQ(scriptEntries(), (QStringList{
                                   QStringLiteral("RunScript0Root0 path"),
                                   QStringLiteral("RunScript0Root1 path"),
                                   QStringLiteral("RunScript0RootArchive dmg"),
                                   QStringLiteral("RunScript0ArchiveMode 2"),
                                   QStringLiteral("RunScript0ArchiveCompress 1"),
                                   QStringLiteral("RunScript0ArchiveDeleteOldDays 45"),
                                   QStringLiteral("RunScript0Type sync"),
                                   QStringLiteral("RunScript0SyncDels 1"),
                                   QStringLiteral("RunScript0SGModAndDeleted 50"),
                                   QStringLiteral("RunScript0SGMultMods 100"),
                                   QStringLiteral("RunScript0SGNewDifferentMods 100"),
                                   QStringLiteral("RunScript0RunAsUser root"),
                                   QStringLiteral("RunScript0Rule0 PathRuleCriterion"),
                                   QStringLiteral("RunScript0UsesEncryption 1"),
                                   QStringLiteral("BatchScript1NumSubscripts 1"),
                               }));
}

TEST_F(UsageProfile, ArchivingSwitchedOnBeforeAnArchiveWasChosenHasNoArchiveKind) {
    store::ManagedObject* script = runScript();
    script->toOne(u"settings")->setValue(u"archivingEnabled", true);
    const QStringList entries = scriptEntries();
    // The other archive settings are still reported, as the ArchiveMode check below shows; just
    // the kind is left out while there is no archive root to describe.
    EXPECT_TRUE(entries.filter(QStringLiteral("RootArchive")).isEmpty())
        << entries.join(u'|').toStdString();
    EXPECT_TRUE(entries.contains(QStringLiteral("RunScript0ArchiveMode 0")));
}

TEST_F(UsageProfile, TheApplicationIsNamedAndAnOtherUserIsOther) {
    // 502 is neither kUser nor 0, the two cases with names of their own.
    runScript()->toOne(u"settings")->setValue(u"runAsUser", qint64(kUser + 1));
    QList<app::ProfileEntry> entries = app::baseProfileInfo();
    app::updaterCustomizeProfileInfo(entries, *context, kUser);
    QStringList keys;
    for (const app::ProfileEntry& entry : entries)
        keys << entry.key;
    // Customizing a list that already holds the base entries must not add a second appName. The
    // assertion is fatal because the lookup below needs a valid index.
    ASSERT_EQ(keys.count(QStringLiteral("appName")), 1);
    const app::ProfileEntry& name = entries.at(keys.indexOf(QStringLiteral("appName")));
    EXPECT_EQ(name.value.toString(), QStringLiteral("Vorn Professional"));
    EXPECT_EQ(name.visibleValue.toString(), QStringLiteral("Vorn Professional"));
    EXPECT_EQ(entries.at(keys.indexOf(QStringLiteral("RunScript0RunAsUser"))).value.toString(),
              QStringLiteral("other"));
}

// Members of an itemized root are joined with commas, while a root inside another is joined to it
// with a plus sign, from the outside in.
TEST_F(UsageProfile, RootKindsFollowTheChainOfContainedRoots) {
    const auto withChildren = [&](const char* entity, QList<store::ManagedObject*> children) {
        store::ManagedObject* made = root(entity);
        for (store::ManagedObject* child : children)
            store::ordered::append(made, u"containedRoots", child);
        return made;
    };
    store::ManagedObject* volume = root("VolumeRoot");
    volume->setValue(u"volumeUUID", QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"));
    store::ManagedObject* server = root("NetworkVolumeRoot");
    // The kind of a server volume is the scheme of its address, here "smb"; host and share stay
    // out.
    server->setValue(u"urlString", QStringLiteral("smb://nas.example/share"));
    struct Case {
        const char* what;
        store::ManagedObject* root;
        QString kind;
    };
    const Case cases[] = {
        {"a list of two folders",
         withChildren("ItemizedRoot", {root("PathRoot"), root("PathRoot")}),
         QStringLiteral("path,path")},
        {"a folder of a volume without a UUID", withChildren("VolumeRoot", {root("PathRoot")}),
         QStringLiteral("volnouuid+path")},
        {"a volume with a UUID", volume, QStringLiteral("voluuid")},
        {"a server volume", server, QStringLiteral("smb")},
        {"a folder in a disk image on a volume",
         withChildren("VolumeRoot", {withChildren("PathRoot", {withChildren("DiskImageRoot",
                                                                            {root("PathRoot")})})}),
         QStringLiteral("volnouuid+path+dmg+path")},
        {"an unset root", root("Root"), QString()},
        {"no root", nullptr, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::rootTypeStringForRoot(c.root), c.kind) << c.what;
    // A null and an empty QString compare equal, so the table can't tell them apart. This line
    // asks for the null string when there is no root.
    EXPECT_TRUE(app::rootTypeStringForRoot(nullptr).isNull());
}

// A group is written as its kind with its members in brackets, separated by commas, and nested
// groups are written the same way.
TEST_F(UsageProfile, ACriterionTreeGivesItsKindsInOrder) {
    const auto node = [&](const char* entity, double place, QList<store::ManagedObject*> members) {
        store::ManagedObject* made = insert(entity);
        made->setValue(u"order", place);
        for (store::ManagedObject* member : members)
            made->addToMany(u"criteria", member);
        return made;
    };
    // Members given out of order: the text follows "order".
    store::ManagedObject* tree = node("ANDRuleCriterion", 0,
                                      {node("ORRuleCriterion", 1,
                                            {node("FileExtensionRuleCriterion", 1, {}),
                                             node("FileExtensionRuleCriterion", 0, {})}),
                                       node("FileNameRuleCriterion", 0, {})});
    EXPECT_EQ(app::ruleTypeStringForRuleCriterion(tree),
              QStringLiteral("ANDRuleCriterion(FileNameRuleCriterion,ORRuleCriterion("
                             "FileExtensionRuleCriterion,FileExtensionRuleCriterion))"));
    // A group without members is written without brackets.
    EXPECT_EQ(app::ruleTypeStringForRuleCriterion(node("ANDRuleCriterion", 0, {})),
              QStringLiteral("ANDRuleCriterion"));
}

// Puts recognizable words into the script, its roots and its rule, then looks for them in all that
// would be sent. A new model field that holds a user's text belongs in this test as well.
TEST_F(UsageProfile, NoNameAddressUserOrHostEverGoesIntoIt) {
    store::ManagedObject* script = runScript(QStringLiteral("Alice's Secret backup"));
    store::ManagedObject* folder = root("PathRoot", script);
    folder->setValue(u"path", QStringLiteral("/home/alice/Secret"));
    folder->setValue(u"name", QStringLiteral("Secret"));
    folder->setValue(u"lastSeenFSPath", QStringLiteral("/home/alice/Secret"));
    store::ManagedObject* server = root("NetworkVolumeRoot", script);
    server->setValue(u"urlString", QStringLiteral("smb://alice@nas.example/Secret"));
    server->setValue(u"username", QStringLiteral("alice"));
    server->setValue(u"volumeName", QStringLiteral("Secret"));
    store::ManagedObject* rule = insert("Rule");
    rule->setValue(u"name", QStringLiteral("Secret rule"));
    store::ManagedObject* criterion = insert("PathRuleCriterion");
    criterion->setValue(u"text", QStringLiteral("/home/alice/Secret/diary"));
    rule->setToOne(u"decisionTree", criterion);
    script->toOne(u"settings")->addToMany(u"rules", rule);
    ASSERT_TRUE(context->save().ok());

    QList<app::ProfileEntry> entries = app::baseProfileInfo();
    app::updaterCustomizeProfileInfo(entries, *context, kUser);
    const QUrl address =
        app::addressWithProfile(QUrl(QStringLiteral("http://127.0.0.1:8000/appcast.xml")), entries);
    // Fully decoded, so that percent-encoding can't hide a word from the search. The entries are
    // added as plain text below, which also covers any that the address might lack.
    QString everything = address.toString(QUrl::FullyDecoded);
    for (const app::ProfileEntry& entry : entries)
        everything += QLatin1Char('\n') + entry.key + QLatin1Char('=') + entry.value.toString();
    // Shows that the server root did reach the profile; without this the search could pass on an
    // empty one.
    EXPECT_TRUE(everything.contains(QStringLiteral("RunScript0Root1=smb")));
    QStringList telling = {QStringLiteral("alice"), QStringLiteral("Secret"),
                           QStringLiteral("nas.example"), QStringLiteral("diary")};
    // A host or user name of one or two letters could turn up by chance inside an ordinary word,
    // so such names are not searched for.
    if (const QString host = QSysInfo::machineHostName(); host.size() > 2) telling << host;
    if (const QString user = qEnvironmentVariable("USER"); user.size() > 2) telling << user;
    for (const QString& word : telling)
        EXPECT_FALSE(everything.contains(word, Qt::CaseInsensitive))
            << word.toStdString() << " in " << everything.toStdString();
}

using UsageProfileSending = UpdateCheckFixture;

TEST_F(UsageProfileSending, TheProfileGoesWithACheckOnlyWhenThePreferencesAllowIt) {
    launchWindow();
    serve("<rss><channel><item><version>6.0</version></item></channel></rss>");
    // Runs one start-up check to its end and returns the last request line the server received.
    // With no request it returns an empty string, which fails the comparison.
    const auto check = [&] {
        delegate->startupUpdateCheck();
        waitForChecks();
        const QStringList requests = server->requests();
        return requests.isEmpty() ? QString() : requests.constLast();
    };
    EXPECT_FALSE(delegate->updaterShouldSendProfileInfo());
    EXPECT_EQ(check(), QStringLiteral("GET /appcast.xml HTTP/1.1"));

    // From here the same check must carry the profile. If the second check sent nothing, the last
    // request would still be the bare one and the query checks would fail.
    delegate->userPreferences()->setValue(u"sendSystemProfile", true);
    EXPECT_TRUE(delegate->updaterShouldSendProfileInfo());
    const QString request = check();
    // The middle part of "GET target HTTP/1.1" is a path with a query. A host is put in front to
    // make it a full address that QUrl can split.
    const QUrl sent(QStringLiteral("http://127.0.0.1") + request.section(u' ', 1, 1));
    const QUrlQuery query(sent);
    EXPECT_EQ(sent.path(), QStringLiteral("/appcast.xml"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("appName"), QUrl::FullyDecoded),
              QStringLiteral("Vorn Professional"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("RunScript0Type")), QStringLiteral("backup"));
}
