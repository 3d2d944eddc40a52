/*
 * Takes stores of the Scripts_v2 model, where a root is given by a url, through the chain and
 * checks what each url turns into: a volume or server root, with a path root inside it where there
 * is a path to hold, or a plain Root when nothing can be made of it. Most tests write the old
 * store with makeScriptWithRoot, which refers to one root twice, and all read the result in the
 * current model. Besides the table of urls they cover an empty url, the encrypted flag, a list
 * root and a password carried in a url.
 */
#include "MigrationFixture.h"

#include "core/auth/Obfuscation.h"
#include "core/util/Paths.h"
#include "core/volumes/VolumeNames.h"

using namespace vorn;
using namespace vorn::test;
using store::ManagedObject;

namespace {

struct StoreMigrationRoots : MigrationTest {
    // A v2 store whose one script has the given root both as its master and among its roots.
    void makeScriptWithRoot(const QString& url, bool encrypted = false) {
        VersionedStore v2 = openAs(QStringLiteral("Scripts_v2"));
        ManagedObject* script = v2.insert("RunScript", {{u"name", "S"}});
        script->setToOne(u"settings", v2.insert("Settings"));
        // The order is 3 rather than 0 so that a converted root that merely started at 0 would be
        // noticed.
        ManagedObject* root = v2.insert("Root", {{u"uuid", "ROOT-1"},
                                                 {u"name", "Mine"},
                                                 {u"url", url},
                                                 {u"order", 3},
                                                 {u"encrypted", encrypted}});
        script->addToMany(u"roots", root);
        script->setToOne(u"masterRoot", root);
        v2.save();
    }

    static QString mountFolder() { return paths::volumeMountFolder(); }

    // Typed roots don't all have the same attributes. A null value stands in for one the entity
    // lacks, so a single run of checks fits every row of the table.
    static QVariant valueOrNull(ManagedObject* o, QStringView key) {
        return o->entity().hasAttribute(key) ? o->value(key) : QVariant();
    }
};

} // namespace

TEST_F(StoreMigrationRoots, AVersion2UrlBecomesATypedRootShownOnceAsMasterAndMember) {
    const QString mounted = mountFolder();
    // A local url is cut at the mounted volume: below the mount folder, /Backup/Work/Projects
    // gives volume Backup and path /Work/Projects, and the bare volume gives path /. Elsewhere the
    // volume is the one at / and the path stays whole, with %20 decoded to a space. For a server
    // the first part of the path is the share: /Share/Sub/Dir gives Share and /Sub/Dir. Its
    // urlString keeps scheme, host, port and share, while the user name moves to username.
    const struct {
        QString url;
        const char* entity;
        QString volumeName;     // null: none
        QString lastSeenFSPath; // null: none
        QString urlString;
        const char* username;
        QString containedPath; // null: no path root
    } cases[] = {
        {QUrl::fromLocalFile(mounted + QStringLiteral("/Backup/Work/Projects")).toString(),
         "VolumeRoot",
         QStringLiteral("Backup"),
         mounted + QStringLiteral("/Backup"),
         {},
         nullptr,
         QStringLiteral("/Work/Projects")},
        {QUrl::fromLocalFile(mounted + QStringLiteral("/Backup")).toString(),
         "VolumeRoot",
         QStringLiteral("Backup"),
         mounted + QStringLiteral("/Backup"),
         {},
         nullptr,
         QStringLiteral("/")},
        {QStringLiteral("file:///home/user1/My%20Documents"),
         "VolumeRoot",
         volumes::volumeNameForMountPath(QStringLiteral("/")),
         QStringLiteral("/"),
         {},
         nullptr,
         QStringLiteral("/home/user1/My Documents")},
        {QStringLiteral("afp://user1@fileserver.local/Share/Sub/Dir"),
         "NetworkVolumeRoot",
         QStringLiteral("Share"),
         {},
         QStringLiteral("afp://fileserver.local/Share"),
         "user1",
         QStringLiteral("/Sub/Dir")},
        {QStringLiteral("smb://nas:4455/Media/"),
         "NetworkVolumeRoot",
         QStringLiteral("Media"),
         {},
         QStringLiteral("smb://nas:4455/Media"),
         nullptr,
         QStringLiteral("/")},
        {QStringLiteral("smb://[2001:db8::7]:445/Media/Films"),
         "NetworkVolumeRoot",
         QStringLiteral("Media"),
         {},
         QStringLiteral("smb://[2001:db8::7]:445/Media"),
         nullptr,
         QStringLiteral("/Films")},
        // No share in the path: the root keeps none of the share's keys.
        {QStringLiteral("afp://user1@fileserver.local/"),
         "NetworkVolumeRoot",
         {},
         {},
         {},
         "user1",
         {}},
        // Not a URL at all: an unset root that still stands for the old one, but keeps nothing.
        {QStringLiteral("not a url"), "Root", {}, {}, {}, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // The case before left a store already at Scripts_v7 under this name, which must go before
        // a Scripts_v2 one is written there.
        QFile::remove(storePath);
        ASSERT_NO_FATAL_FAILURE(makeScriptWithRoot(c.url));
        ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
        VersionedStore v7 = openCurrent();
        ManagedObject* script = v7.only("RunScript");
        ASSERT_NE(script, nullptr);
        ASSERT_EQ(script->toManyCount(u"roots"), 1);
        ManagedObject* root = script->toMany(u"roots").first();
        EXPECT_EQ(script->toOne(u"masterRoot"), root);
        EXPECT_EQ(root->entityName(), QLatin1String(c.entity));
        if (root->entityName() != QLatin1String("Root")) {
            EXPECT_EQ(root->value(u"order").toDouble(), 3.0);
            EXPECT_EQ(root->value(u"uuid").toString(), QStringLiteral("ROOT-1"));
            EXPECT_EQ(root->value(u"name").toString(), QStringLiteral("Mine"));
        }
        EXPECT_EQ(valueOrNull(root, u"volumeName").toString(), c.volumeName);
        // QString counts null and empty as equal, so the line above can't tell a missing volume
        // name from an empty one; this one does.
        EXPECT_EQ(valueOrNull(root, u"volumeName").isNull(), c.volumeName.isNull());
        EXPECT_EQ(valueOrNull(root, u"lastSeenFSPath").toString(), c.lastSeenFSPath);
        EXPECT_EQ(valueOrNull(root, u"urlString").toString(), c.urlString);
        EXPECT_EQ(valueOrNull(root, u"username").toString(), QString::fromLatin1(c.username));
        if (root->entityName() == QLatin1String("NetworkVolumeRoot")) {
            EXPECT_TRUE(root->value(u"useAutomount").toBool());
            // No url in the table has a password, so there must be no value at all here, not the
            // scrambled form of an empty text.
            EXPECT_TRUE(root->value(u"passwordData").isNull());
        }
        const QList<ManagedObject*> contained = root->toMany(u"containedRoots");
        ASSERT_EQ(contained.size(), c.containedPath.isNull() ? 0 : 1);
        if (!contained.isEmpty()) {
            EXPECT_EQ(contained[0]->entityName(), QStringLiteral("PathRoot"));
            EXPECT_EQ(contained[0]->value(u"path").toString(), c.containedPath);
        }
        // One root and at most one path root: a second copy made for masterRoot would show up
        // here.
        EXPECT_EQ(v7.all("Root").size(), 1 + contained.size());
    }
}

TEST_F(StoreMigrationRoots, AnEmptyUrlGivesAPlainRootThatKeepsOnlyItsOrderAtEachReference) {
    ASSERT_NO_FATAL_FAILURE(makeScriptWithRoot(QString(), true));
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
    VersionedStore v7 = openCurrent();
    ManagedObject* script = v7.only("RunScript");
    ASSERT_NE(script, nullptr);
    ASSERT_EQ(script->toManyCount(u"roots"), 1);
    ManagedObject* member = script->toMany(u"roots").first();
    ManagedObject* master = script->toOne(u"masterRoot");
    ASSERT_NE(master, nullptr);
    // Unlike "not a url", which gives one root shared by both references, an empty url gives a
    // separate root for each.
    EXPECT_NE(master, member);
    for (ManagedObject* root : {member, master}) {
        EXPECT_EQ(root->entityName(), QStringLiteral("Root"));
        EXPECT_EQ(root->value(u"order").toDouble(), 3.0);
        EXPECT_TRUE(root->value(u"uuid").isNull());
        EXPECT_TRUE(root->value(u"name").isNull());
        // The old root was encrypted and had a uuid and a name, but order alone is carried over.
        EXPECT_FALSE(root->value(u"encrypted").toBool());
    }
}

TEST_F(StoreMigrationRoots, AnEncryptedRootEncryptsEveryRootItBecomes) {
    ASSERT_NO_FATAL_FAILURE(makeScriptWithRoot(QStringLiteral("file:///srv/secret"), true));
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
    VersionedStore v7 = openCurrent();
    const QList<ManagedObject*> roots = v7.all("Root");
    // /srv/secret lies on the volume at /, so it becomes a volume root and a path root, and both
    // must have the flag.
    ASSERT_EQ(roots.size(), 2);
    for (ManagedObject* root : roots)
        EXPECT_TRUE(root->value(u"encrypted").toBool()) << root->entityName().toStdString();
}

TEST_F(StoreMigrationRoots, AListRootKeepsItsRootsAsContainedRoots) {
    {
        VersionedStore v2 = openAs(QStringLiteral("Scripts_v2"));
        ManagedObject* script = v2.insert("RunScript");
        script->setToOne(u"settings", v2.insert("Settings"));
        ManagedObject* list = v2.insert("ItemizedRoot", {{u"uuid", "LIST"}, {u"name", "Both"}});
        // The first subroot has no order and the second has 1, so byOrder puts /srv/a first in the
        // result.
        list->addToMany(u"subroots", v2.insert("Root", {{u"url", "file:///srv/a"}}));
        list->addToMany(u"subroots", v2.insert("Root", {{u"url", "file:///srv/b"}, {u"order", 1}}));
        script->addToMany(u"roots", list);
        script->setToOne(u"masterRoot", list);
        v2.save();
    }
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
    VersionedStore v7 = openCurrent();
    ManagedObject* list = v7.only("ItemizedRoot");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->value(u"uuid").toString(), QStringLiteral("LIST"));
    QStringList paths;
    // Each subroot becomes a volume root with a path root inside, so the paths are two levels
    // below the list.
    for (ManagedObject* volume : byOrder(list->toMany(u"containedRoots"))) {
        EXPECT_EQ(volume->entityName(), QStringLiteral("VolumeRoot"));
        for (ManagedObject* path : volume->toMany(u"containedRoots"))
            paths << path->value(u"path").toString();
    }
    EXPECT_EQ(paths, QStringList({QStringLiteral("/srv/a"), QStringLiteral("/srv/b")}));
}

TEST_F(StoreMigrationRoots, AServerPasswordWhoseScrambledBytesAreNotTextIsKept) {
    const QString password = QStringLiteral("S3cr\u00e9t pass");
    const QByteArray scrambled = auth::obfuscateString(password);
    // Checks the test's own premise. Bytes that aren't valid UTF-8 turn into replacement
    // characters when decoded, so the round trip changes them. If they were valid text, a
    // conversion that took them through a QString would pass unnoticed.
    ASSERT_NE(QString::fromUtf8(scrambled).toUtf8(), scrambled) << "bytes must not be UTF-8";
    QUrl url(QStringLiteral("smb://fileserver/Share/Dir"));
    // Set through QUrl, and written out fully encoded below, so that the accented letter and the
    // space in the password are percent-encoded and the url can be parsed again.
    url.setUserName(QStringLiteral("user1"));
    url.setPassword(password);
    ASSERT_NO_FATAL_FAILURE(makeScriptWithRoot(url.toString(QUrl::FullyEncoded)));
    ASSERT_NO_FATAL_FAILURE(migrateOrFail(QStringLiteral("Scripts_v2")));
    VersionedStore v7 = openCurrent();
    ManagedObject* root = v7.only("NetworkVolumeRoot");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->value(u"passwordData").toByteArray(), scrambled);
    EXPECT_EQ(auth::deobfuscateString(root->value(u"passwordData").toByteArray()), password);
    // User name and password must both be gone from the address that is stored.
    EXPECT_EQ(root->value(u"urlString").toString(), QStringLiteral("smb://fileserver/Share"));
}
