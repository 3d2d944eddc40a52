#include "EngineRunFixture.h"

#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/ipc/BusNames.h"
#include "core/ipc/PreviewChildSummary.h"
#include "core/ipc/PreviewItemProtocol.h"
#include "core/ipc/RemoteService.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RuleFixture.h"
#include "engine/items/ItemAction.h"
#include "support/Skip.h"
#include "support/SystemUsers.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <span>
#include <string>
#include <string_view>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace vorn;
using engine::ItemAction;
using test::kNobody;

namespace {

const QByteArray kMissing("<missing>");
const QByteArray kFolder("<folder>");

// What each of two roots holds at a path after a run.
struct TwoRootRow {
    const char* path;
    QByteArray onA;
    QByteArray onB;
};

// Two-way scripts and backups over folders of a temporary tree, run several times by the real
// engine: what matters is what the folders hold afterwards.
class ScriptScenarios : public test::RuleFixtureOn<test::EngineRunFixture> {
protected:
    // A file written with its modification date `hoursAgo` hours back: far enough apart that no
    // slop makes two versions equal, and before any run starts.
    QString writeAged(const QString& path, const QByteArray& contents, int hoursAgo) {
        const QString file = data.writeFile(path, contents);
        const timespec when{::time(nullptr) - hoursAgo * 3600, 0};
        const timespec times[2] = {when, when};
        EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
        return file;
    }
    void remove(const QString& path) {
        const QFileInfo info(data.filePath(path));
        if (info.isDir())
            EXPECT_TRUE(QDir(info.filePath()).removeRecursively()) << path.toStdString();
        else
            EXPECT_TRUE(QFile::remove(info.filePath())) << path.toStdString();
    }
    QByteArray contents(const QString& path) const {
        const QFileInfo info(data.filePath(path));
        if (info.isDir()) return kFolder;
        QFile file(info.filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : kMissing;
    }
    // Every object below a folder by its relative path, with a file's contents and date, and
    // with `withInodes` the object's inode (a copy puts a new object under the name).
    QMap<QString, QString> snapshot(const QString& relative, bool withInodes = false) const {
        QMap<QString, QString> objects;
        const QString top = data.filePath(relative);
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            const QString path = info.filePath().mid(top.size() + 1);
            QString seen = info.isDir()
                               ? QString::fromLatin1(kFolder)
                               : QString::fromLatin1(contents(relative + u'/' + path)) + u'@' +
                                     QString::number(info.lastModified().toSecsSinceEpoch());
            struct stat st;
            if (withInodes && ::lstat(QFile::encodeName(info.filePath()).constData(), &st) == 0)
                seen += u'#' + QString::number(quint64(st.st_ino));
            objects.insert(path, seen);
        }
        return objects;
    }
    // The names of the files anywhere below a folder, with their contents.
    QMap<QString, QByteArray> filesByName(const QString& relative) const {
        QMap<QString, QByteArray> files;
        QDirIterator it(data.filePath(relative), QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            files.insert(QFileInfo(path).fileName(),
                         file.open(QIODevice::ReadOnly) ? file.readAll() : kMissing);
        }
        return files;
    }

    void expectHeld(const QString& a, const QString& b, std::span<const TwoRootRow> rows) {
        for (const TwoRootRow& row : rows) {
            SCOPED_TRACE(row.path);
            EXPECT_EQ(contents(a + QString::fromLatin1(row.path)), row.onA);
            EXPECT_EQ(contents(b + QString::fromLatin1(row.path)), row.onB);
        }
    }

    // A backup of <name>/source onto <name>/destination (both made); the paths end in "/".
    struct Backup {
        store::ManagedObject* script;
        QString source;
        QString destination;
    };
    Backup newBackup(const QString& name) {
        const QString source = name + QStringLiteral("/source/");
        const QString destination = name + QStringLiteral("/destination/");
        return {addBackup(name, folder(source), folder(destination)), source, destination};
    }

    store::ManagedObject* twoWay(const QString& name) {
        store::ManagedObject* script = addRunScript(name);
        addRoot(script, folder(name + QStringLiteral("/a")));
        addRoot(script, folder(name + QStringLiteral("/b")));
        return script;
    }
    void addArchive(store::ManagedObject* script, const QString& path) {
        store::ManagedObject* archive = insert("PathRoot");
        archive->setValue(u"path", folder(path));
        script->setToOne(u"archive", archive);
        setSetting(script, u"archivingEnabled", true);
    }
    void addRuleTo(store::ManagedObject* script, model::Rule* made, bool archive = false) {
        store::ManagedObject* settings = script->toOne(u"settings");
        const QStringView key = archive ? u"archiveRules" : u"rules";
        made->setValue(u"order", settings->toMany(key).size());
        settings->addToMany(key, made);
        save();
    }
    model::RuleCriterion* extensionIs(const char* extension) {
        return leaf("FileExtensionRuleCriterion", model::kRelIs,
                    {{QStringLiteral("text"), QString::fromLatin1(extension)}});
    }

    void runOk(const QString& name) {
        ASSERT_EQ(runToEnd(name), kResultOk) << engineOutput().toStdString();
    }

    // The application's choice for the only item at the top of the ready preview, a folder on
    // both roots: Copy, from the first root.
    void copyTheFolderFromTheFirstRoot(const ipc::EngineClient& client) {
        ipc::registerPreviewChildSummary();
        const ipc::RemoteService items(ipc::ServiceAddress{client.bus(), client.serviceName(),
                                                           ipc::kPreviewItemsPath,
                                                           ipc::kPreviewItemInterface});
        const auto rows = items.callFor<QList<ipc::PreviewChildSummary>>(
            QStringLiteral("childrenSummaries"),
            {QVariant::fromValue<qulonglong>(client.previewRoot().value())});
        ASSERT_TRUE(rows.ok());
        ASSERT_EQ(rows.value().size(), 1);
        const ipc::PreviewChildSummary folder = rows.value().first();
        EXPECT_EQ(folder.action, int(ItemAction::Directory));
        const QVariant handle = QVariant::fromValue<qulonglong>(folder.handle);
        ASSERT_TRUE(
            items.call(QStringLiteral("userSetAction"), {handle, int(ItemAction::Copy)}).ok());
        ASSERT_TRUE(items
                        .call(QStringLiteral("userSetMasterCopyIdx"),
                              {handle, QVariant::fromValue(uchar(0))})
                        .ok());
    }

    // What the last run's log says of each item below the top that it acted on: the action of
    // its entry, the reason the entry carries and the events logged for it.
    static constexpr qint64 kNoReason = -1; // no entry of the item carried one
    struct LoggedItem {
        int action = 0;
        qint64 reason = kNoReason;
        QList<int> events;
        bool operator==(const LoggedItem&) const = default;
        friend void PrintTo(const LoggedItem& item, std::ostream* out) {
            *out << "action " << item.action << ", reason " << item.reason << ", events "
                 << ::testing::PrintToString(
                        std::vector<int>(item.events.begin(), item.events.end()));
        }
    };
    QMap<QString, LoggedItem> loggedItems() const {
        const QByteArray details = test::fileBytes(lastRunLogPath() + QStringLiteral("-D"));
        QMap<QString, LoggedItem> items;
        for (const test::LoggedEntry& entry : lastEntries()) {
            if (!entry.item || entry.item->isEmpty()) continue;
            LoggedItem& item = items[*entry.item];
            for (const test::LoggedEvent& event : entry.events)
                item.events << event.code;
            // A folder entry on the way only names where the log stands.
            if (entry.action == kFolderEntryAction) continue;
            item.action = entry.action;
            if (entry.details == 0) continue;
            if (test::PlistPtr record = test::detailsRecordAt(details, entry.details))
                if (plist_t reason = plist_dict_get_item(record.get(), "DetailsReason"))
                    item.reason = qint64(test::uintOf(reason));
        }
        items.removeIf([](const auto& item) { return item.value().action == 0; });
        return items;
    }
    static constexpr int kFolderEntryAction = 6;
};

// What each side holds after a first run put them in step and a second run saw the changes.
TEST_F(ScriptScenarios, ATwoWayScriptCarriesChangesAndDeletionsFromEitherSide) {
    const QString name = QStringLiteral("Both ways");
    twoWay(name);
    const QString a = name + QStringLiteral("/a/");
    const QString b = name + QStringLiteral("/b/");
    writeAged(a + QStringLiteral("changed-on-b.txt"), "first", 3);
    writeAged(a + QStringLiteral("deleted-on-a.txt"), "first", 3);
    writeAged(b + QStringLiteral("deleted-on-b.txt"), "first", 3);
    writeAged(a + QStringLiteral("folder-deleted-on-b/inner.txt"), "first", 3);
    writeAged(b + QStringLiteral("kept/inner.txt"), "first", 3);
    writeAged(a + QStringLiteral("changed-on-b-deleted-on-a.txt"), "first", 3);
    writeAged(a + QStringLiteral("folder-deleted-on-a/inner.txt"), "first", 3);
    runOk(name);
    for (const char* path : {"changed-on-b.txt", "deleted-on-a.txt", "deleted-on-b.txt",
                             "folder-deleted-on-b/inner.txt", "kept/inner.txt",
                             "changed-on-b-deleted-on-a.txt", "folder-deleted-on-a/inner.txt"}) {
        EXPECT_EQ(contents(a + QString::fromLatin1(path)), "first") << path;
        EXPECT_EQ(contents(b + QString::fromLatin1(path)), "first") << path;
    }

    writeAged(b + QStringLiteral("changed-on-b.txt"), "second", 1);
    remove(a + QStringLiteral("deleted-on-a.txt"));
    remove(b + QStringLiteral("deleted-on-b.txt"));
    remove(b + QStringLiteral("folder-deleted-on-b"));
    // New on both sides since the last run, with other contents: neither may win.
    writeAged(a + QStringLiteral("new-on-both.txt"), "made on a", 2);
    writeAged(b + QStringLiteral("new-on-both.txt"), "made on b", 1);
    writeAged(a + QStringLiteral("kept/added-on-a.txt"), "added", 1);
    // A file on one side, a folder on the other: neither can replace the other.
    writeAged(a + QStringLiteral("shape"), "file", 2);
    writeAged(b + QStringLiteral("shape/inside.txt"), "inside", 2);
    // Deleting on one side must never lose what the other side changed or added meanwhile.
    writeAged(b + QStringLiteral("changed-on-b-deleted-on-a.txt"), "second", 1);
    remove(a + QStringLiteral("changed-on-b-deleted-on-a.txt"));
    remove(a + QStringLiteral("folder-deleted-on-a"));
    writeAged(b + QStringLiteral("folder-deleted-on-a/added-on-b.txt"), "added", 1);
    runOk(name);

    const TwoRootRow rows[] = {
        {"changed-on-b.txt", "second", "second"},
        {"deleted-on-a.txt", kMissing, kMissing},
        {"deleted-on-b.txt", kMissing, kMissing},
        {"folder-deleted-on-b", kMissing, kMissing},
        {"new-on-both.txt", "made on a", "made on b"},
        {"kept/inner.txt", "first", "first"},
        {"kept/added-on-a.txt", "added", "added"},
        {"changed-on-b-deleted-on-a.txt", kMissing, "second"},
        {"folder-deleted-on-a/inner.txt", kMissing, kMissing},
        {"folder-deleted-on-a/added-on-b.txt", "added", "added"},
        {"shape", "file", kFolder},
        {"shape/inside.txt", kMissing, "inside"},
    };
    expectHeld(a, b, rows);
    bool conflictLogged = false;
    for (const test::LoggedEntry& entry : lastEntries())
        if (entry.item == QStringLiteral("new-on-both.txt"))
            conflictLogged = entry.action == quint8(ItemAction::Conflict);
    EXPECT_TRUE(conflictLogged);

    // A third run finds nothing new: what was deleted doesn't come back, and nothing in step is
    // copied again (a copy would put a new object under the name).
    const QMap<QString, QString> before = snapshot(name, true);
    runOk(name);
    EXPECT_EQ(snapshot(name, true), before);
    expectHeld(a, b, rows);
}

// Lists a folder by the bytes of its names (a name need not be valid UTF-8).
std::vector<std::string> nameBytesIn(const QString& folder) {
    std::vector<std::string> names;
    if (DIR* listing = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(listing))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A copy reaches every root but the winner's as the winner has it: its contents, mode, extended
// attributes and date, under its name's very bytes; a deletion on one of three roots goes on
// the other two.
TEST_F(ScriptScenarios, AThreeRootScriptBringsEveryRootInStepWithTheWinner) {
    const QString name = QStringLiteral("Three");
    store::ManagedObject* script = twoWay(name);
    addRoot(script, folder(name + QStringLiteral("/c")));
    const QString a = name + QStringLiteral("/a/");
    const QString b = name + QStringLiteral("/b/");
    const QString c = name + QStringLiteral("/c/");
    const QString photo = writeAged(c + QStringLiteral("photo.jpg"), "pixels", 3);
    ASSERT_EQ(::chmod(QFile::encodeName(photo).constData(), 0640), 0);
    const bool xattrs = test::supportsUserXattrs(data.filePath(c));
    if (xattrs) setXattr(photo, "user.note", "kept");
    const std::string latin1 = "caf\xe9.txt";
    {
        const QByteArray path = QFile::encodeName(data.filePath(c)) + '/' + latin1.c_str();
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "latin", 5), 5);
        ::close(fd);
    }
    writeAged(b + QStringLiteral("middle.txt"), "middle", 3);
    ASSERT_EQ(::symlink("photo.jpg", QFile::encodeName(data.filePath(c + QStringLiteral("link")))),
              0);
    runOk(name);

    const QFileInfo winner(photo);
    for (const QString& root : {a, b}) {
        SCOPED_TRACE(root.toStdString());
        const QString copy = data.filePath(root + QStringLiteral("photo.jpg"));
        EXPECT_EQ(contents(root + QStringLiteral("photo.jpg")), "pixels");
        EXPECT_EQ(QFileInfo(copy).permissions(), winner.permissions());
        EXPECT_EQ(QFileInfo(copy).lastModified(), winner.lastModified());
        if (xattrs) {
            char value[16] = {};
            EXPECT_EQ(
                ::lgetxattr(QFile::encodeName(copy).constData(), "user.note", value, sizeof value),
                4);
            EXPECT_STREQ(value, "kept");
        }
        // A link is copied as the link it is, never followed.
        char target[32] = {};
        EXPECT_EQ(
            ::readlink(QFile::encodeName(data.filePath(root + QStringLiteral("link"))).constData(),
                       target, sizeof target - 1),
            9);
        EXPECT_STREQ(target, "photo.jpg");
        EXPECT_EQ(nameBytesIn(data.filePath(root)),
                  (std::vector<std::string>{latin1, "link", "middle.txt", "photo.jpg"}));
    }

    remove(a + QStringLiteral("middle.txt"));
    writeAged(b + QStringLiteral("photo.jpg"), "retouched", 1);
    runOk(name);
    for (const QString& root : {a, b, c}) {
        SCOPED_TRACE(root.toStdString());
        EXPECT_EQ(contents(root + QStringLiteral("photo.jpg")), "retouched");
        EXPECT_EQ(nameBytesIn(data.filePath(root)),
                  (std::vector<std::string>{latin1, "link", "photo.jpg"}));
    }
}

// The source of a backup is only ever read; the destination follows it as the settings say.
TEST_F(ScriptScenarios, ABackupNeverChangesItsSourceAndMirrorsDeletionsAsSet) {
    struct Case {
        const char* what;
        int extraFilesHandling;
        QByteArray seenThenDeleted; // on the destination after the source lost it
        QByteArray neverSeen;       // a file only the destination ever held
    } cases[] = {
        {"leave extra files", 0, "first", "own"},
        {"delete what the source lost", 1, kMissing, "own"},
        {"delete every extra file", 2, kMissing, kMissing},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Backup %1").arg(++n);
        const auto [script, source, destination] = newBackup(name);
        setSetting(script, u"extraFilesHandling", c.extraFilesHandling);
        writeAged(source + QStringLiteral("changed.txt"), "first", 3);
        writeAged(source + QStringLiteral("lost.txt"), "first", 3);
        writeAged(source + QStringLiteral("lost-folder/inner.txt"), "first", 3);
        writeAged(source + QStringLiteral("newer-in-destination.txt"), "source", 3);
        runOk(name);

        writeAged(source + QStringLiteral("changed.txt"), "second", 1);
        remove(source + QStringLiteral("lost.txt"));
        remove(source + QStringLiteral("lost-folder"));
        writeAged(destination + QStringLiteral("newer-in-destination.txt"), "destination", 1);
        writeAged(destination + QStringLiteral("own.txt"), "own", 1);
        const QMap<QString, QString> sourceBefore = snapshot(source);
        runOk(name);

        EXPECT_EQ(snapshot(source), sourceBefore);
        struct Row {
            const char* path;
            QByteArray onDestination;
        };
        const Row rows[] = {
            {"changed.txt", "second"},
            {"lost.txt", c.seenThenDeleted},
            {"lost-folder/inner.txt", c.seenThenDeleted},
            // Newer than the source's copy: a conflict for the user, nothing replaced.
            {"newer-in-destination.txt", "destination"},
            {"own.txt", c.neverSeen},
        };
        for (const Row& row : rows)
            EXPECT_EQ(contents(destination + QString::fromLatin1(row.path)), row.onDestination)
                << row.path;
    }
}

// Whether an object carries an extended attribute of that name (its access list is one too).
bool carries(const QString& path, const char* name) {
    return ::lgetxattr(QFile::encodeName(path).constData(), name, nullptr, 0) >= 0;
}

// Each switch keeps its own kind of metadata where it is on the copies (a destination shared
// with others, a file system that refuses them), the other kind still travelling; and a copy
// that differs from its source only in that kind is in step.
TEST_F(ScriptScenarios, EachIgnoreSettingKeepsItsOwnKindOfMetadataOffTheCopies) {
    if (!test::supportsUserXattrs(data.path())) GTEST_SKIP() << "no user xattrs here";
    struct Case {
        const char* what;
        bool ignoreXattrs;
        bool ignoreACLs;
    } cases[] = {
        {"both travel", false, false},
        {"extended attributes ignored", true, false},
        {"access lists ignored", false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Switches %1").arg(++n);
        const auto [script, source, destination] = newBackup(name);
        setSetting(script, u"ignoreXattrs", c.ignoreXattrs);
        setSetting(script, u"ignoreACLs", c.ignoreACLs);
        const QString file = writeAged(source + QStringLiteral("labelled/doc.txt"), "text", 3);
        const QString labelled = data.filePath(source + QStringLiteral("labelled"));
        for (const QString& path : {file, labelled}) {
            setXattr(path, "user.label", "red");
            acl_t acl = acl_from_text("u::rwx,u:65534:r--,g::r-x,m::r-x,o::---");
            ASSERT_NE(acl, nullptr);
            const int set = acl_set_file(QFile::encodeName(path).constData(), ACL_TYPE_ACCESS, acl);
            acl_free(acl);
            if (set != 0) GTEST_SKIP() << "no access lists here";
        }
        runOk(name);

        for (const char* path : {"labelled", "labelled/doc.txt"}) {
            SCOPED_TRACE(path);
            const QString copy = data.filePath(destination + QString::fromLatin1(path));
            EXPECT_TRUE(QFileInfo::exists(copy));
            EXPECT_EQ(carries(copy, "user.label"), !c.ignoreXattrs);
            EXPECT_EQ(carries(copy, "system.posix_acl_access"), !c.ignoreACLs);
        }
        runOk(name);
        for (const test::LoggedEntry& entry : lastEntries())
            EXPECT_NE(entry.item, QStringLiteral("labelled/doc.txt"));
        EXPECT_EQ(contents(destination + QStringLiteral("labelled/doc.txt")), "text");
    }
}

// A file that its owner, the user the run acts as, may not read is opened up for the copy and
// given its exact mode back: the copy is made with that mode, and the source ends as it began.
TEST_F(ScriptScenarios, AFileItsOwnerMayNotReadIsCopiedAndEndsAsItBegan) {
    VORN_SKIP_UNLESS_ROOT();
    const QString name = QStringLiteral("Write only");
    const auto [script, source, destination] = newBackup(name);
    setSetting(script, u"runAsUser", qint64(kNobody));
    const QString file = writeAged(source + QStringLiteral("drop.txt"), "for the owner", 3);
    ASSERT_EQ(::chmod(test::nativePath(file).constData(), 0200), 0);
    QDirIterator it(data.filePath(name), QDir::AllEntries | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ASSERT_EQ(::lchown(test::nativePath(it.next()).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(test::nativePath(data.filePath(name)).constData(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(test::nativePath(data.path()).constData(), 0755), 0);
    struct stat before {};
    ASSERT_EQ(::lstat(test::nativePath(file).constData(), &before), 0);

    runOk(name);

    struct stat after {
    }, copy{};
    ASSERT_EQ(::lstat(test::nativePath(file).constData(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    const QString copied = data.filePath(destination + QStringLiteral("drop.txt"));
    ASSERT_EQ(::lstat(test::nativePath(copied).constData(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0200u);
    EXPECT_EQ(copy.st_uid, kNobody);
    EXPECT_EQ(contents(destination + QStringLiteral("drop.txt")), "for the owner");
    EXPECT_EQ(loggedItems().value(QStringLiteral("drop.txt")).events, QList<int>());
}

// A file on one side and a folder on the other is one entry of the run's log, with its event
// once, whether the run comes at once or after a preview the user looked at.
TEST_F(ScriptScenarios, AFileAgainstAFolderIsOneEntryWithItsEventOnce) {
    for (const bool interactive : {false, true}) {
        SCOPED_TRACE(interactive ? "after a preview" : "at once");
        const QString name =
            interactive ? QStringLiteral("Shapes later") : QStringLiteral("Shapes");
        twoWay(name);
        writeAged(name + QStringLiteral("/a/shape"), "file", 2);
        writeAged(name + QStringLiteral("/b/shape/inside.txt"), "inside", 2);
        if (interactive) {
            std::optional<ipc::EngineClient> client = readyPreview(name);
            ASSERT_TRUE(client.has_value()) << engineOutput().toStdString();
            EXPECT_EQ(runPreview(*client), kResultOk);
            ASSERT_TRUE(client->deregisterClient().ok());
            EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
        } else {
            runOk(name);
        }
        QList<QList<int>> entries;
        for (const test::LoggedEntry& entry : lastEntries()) {
            if (entry.item != QStringLiteral("shape")) continue;
            QList<int>& codes = entries.emplace_back();
            for (const test::LoggedEvent& event : entry.events)
                codes << event.code;
        }
        EXPECT_EQ(entries, QList<QList<int>>{{event::kFileFolderMismatch}});
        EXPECT_EQ(contents(name + QStringLiteral("/a/shape")), "file");
        EXPECT_EQ(contents(name + QStringLiteral("/b/shape/inside.txt")), "inside");
    }
}

// A rule forcing a copy copies from the master, whatever the other root holds: the master is
// never overwritten, even when it is the second root and the first root's copy is newer.
TEST_F(ScriptScenarios, ARuleForcingCopyInABackupCopiesFromTheMasterRoot) {
    const QString name = QStringLiteral("Forced");
    store::ManagedObject* script = addRunScript(name);
    const QString first = name + QStringLiteral("/first/");
    const QString master = name + QStringLiteral("/master/");
    addRoot(script, folder(first));
    store::ManagedObject* masterRoot = addRoot(script, folder(master));
    script->setToOne(u"masterRoot", masterRoot);
    save();
    addRuleTo(script,
              rule(QStringLiteral("Always copy text"), int(ItemAction::Copy), extensionIs("txt")));
    writeAged(master + QStringLiteral("notes.txt"), "master", 3);
    writeAged(first + QStringLiteral("notes.txt"), "newer elsewhere", 1);
    writeAged(master + QStringLiteral("new.txt"), "only on the master", 3);
    writeAged(first + QStringLiteral("extra.txt"), "only on the first root", 1);
    const QMap<QString, QString> masterBefore = snapshot(master);
    runOk(name);

    EXPECT_EQ(snapshot(master), masterBefore);
    EXPECT_EQ(contents(first + QStringLiteral("notes.txt")), "master");
    EXPECT_EQ(contents(first + QStringLiteral("new.txt")), "only on the master");
    // Nothing to copy from: the default choice leaves the first root's own file.
    EXPECT_EQ(contents(first + QStringLiteral("extra.txt")), "only on the first root");
}

// The application sets a folder of the preview to Copy from the first root. The run replaces
// the folder on the other root and fills it from that root alone: each child is copied from it
// as forced by its folder, whatever the other root held, except what is excluded (by a rule or
// as a special file).
TEST_F(ScriptScenarios, AFolderTheUserCopiesFromOneRootIsFilledFromThatRootAlone) {
    const QString name = QStringLiteral("Chosen");
    store::ManagedObject* script = twoWay(name);
    addRuleTo(script, rule(QStringLiteral("No temporary files"), int(ItemAction::Excluded),
                           extensionIs("tmp")));
    const QString a = name + QStringLiteral("/a/");
    const QString b = name + QStringLiteral("/b/");
    writeAged(a + QStringLiteral("F/kept.txt"), "from a", 3);
    writeAged(b + QStringLiteral("F/kept.txt"), "newer on b", 1);
    writeAged(a + QStringLiteral("F/new.txt"), "new on a", 3);
    writeAged(b + QStringLiteral("F/only-on-b.txt"), "only on b", 3);
    writeAged(a + QStringLiteral("F/scratch.tmp"), "scratch", 3);
    writeAged(a + QStringLiteral("F/Sub/deep.txt"), "deep", 3);
    // Not a file the run can copy: left out by the default choice, which the folder doesn't
    // override.
    ASSERT_EQ(
        ::mkfifo(test::nativePath(data.filePath(a + QStringLiteral("F/pipe"))).constData(), 0644),
        0);

    const std::optional<ipc::EngineClient> client = readyPreview(name);
    ASSERT_TRUE(client.has_value());
    copyTheFolderFromTheFirstRoot(*client);
    runPreview(*client);
    ASSERT_TRUE(client->deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    EXPECT_EQ(snapshot(b + QStringLiteral("F")).keys(),
              (QStringList{"Sub", "Sub/deep.txt", "kept.txt", "new.txt"}));
    EXPECT_EQ(contents(b + QStringLiteral("F/kept.txt")), "from a");
    EXPECT_EQ(contents(b + QStringLiteral("F/Sub/deep.txt")), "deep");
    const LoggedItem copied{100, reason::kForcedByParent, {}};
    const QMap<QString, LoggedItem> expected{
        {QStringLiteral("F"), {100, reason::kChosenByUser, {}}},
        {QStringLiteral("F/kept.txt"), copied},
        {QStringLiteral("F/new.txt"), copied},
        {QStringLiteral("F/Sub"), copied},
        {QStringLiteral("F/Sub/deep.txt"), copied},
    };
    EXPECT_EQ(loggedItems(), expected);
}

// The engine runs as the store's owner, who may list a folder of the first root but not look at
// what is in it: an item it can't look at stays an error, whatever its folder forces.
TEST_F(ScriptScenarios, AnItemTheOwnerCantLookAtStaysAnErrorInAFolderFilledFromOneRoot) {
    VORN_SKIP_UNLESS_ROOT();
    const QString name = QStringLiteral("Unreadable");
    twoWay(name);
    const QString a = name + QStringLiteral("/a/");
    const QString b = name + QStringLiteral("/b/");
    writeAged(a + QStringLiteral("F/ok.txt"), "ok", 3);
    writeAged(a + QStringLiteral("F/Listed/inner.txt"), "inner", 3);
    folder(b + QStringLiteral("F"));
    for (const QString& top : {dir.path(), data.path()}) {
        QDirIterator it(top, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            ASSERT_EQ(::lchown(test::nativePath(it.next()).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(test::nativePath(top).constData(), kNobody, kNobody), 0);
        ASSERT_EQ(::chmod(test::nativePath(top).constData(), 0755), 0);
    }
    // Readable, so that it lists its names, but not searchable.
    ASSERT_EQ(
        ::chmod(test::nativePath(data.filePath(a + QStringLiteral("F/Listed"))).constData(), 0444),
        0);

    // Without a session bus of its user the engine serves on the system bus.
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=/nonexistent/bus"));
    observeFor(kNobody);
    startEngine({storePath, name, QStringLiteral("-i")}, environment);
    const QString service = waitForEngineStarted();
    ASSERT_FALSE(service.isEmpty()) << engineOutput().toStdString();
    const ipc::EngineClient client(ipc::BusKind::System, service, kNobody);
    ASSERT_TRUE(client.registerClient().ok());
    ASSERT_TRUE(client.preparePreview().ok());
    ASSERT_EQ(waitForStatus(client, {model::kRunStatusPreviewReady}), model::kRunStatusPreviewReady)
        << engineOutput().toStdString();
    copyTheFolderFromTheFirstRoot(client);
    runPreview(client);
    ASSERT_TRUE(client.deregisterClient().ok());
    EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();

    EXPECT_EQ(snapshot(b + QStringLiteral("F")).keys(), (QStringList{"Listed", "ok.txt"}));
    EXPECT_EQ(contents(b + QStringLiteral("F/ok.txt")), "ok");
    const LoggedItem copied{100, reason::kForcedByParent, {}};
    const QMap<QString, LoggedItem> expected{
        {QStringLiteral("F"), {100, reason::kChosenByUser, {}}},
        {QStringLiteral("F/Listed"), copied},
        // Not looked at, so never run: only the scan's entry, one event for each root (the new
        // folder has the first root's permissions).
        {QStringLiteral("F/Listed/inner.txt"),
         {5, kNoReason, {event::kCouldntAccessItem, event::kCouldntAccessItem}}},
        {QStringLiteral("F/ok.txt"), copied},
    };
    EXPECT_EQ(loggedItems(), expected);
}

// Action rules decide what a two-way run does with the items they match, before any default.
TEST_F(ScriptScenarios, ActionRulesDecideWhatATwoWayRunDoes) {
    const QString name = QStringLiteral("Ruled");
    store::ManagedObject* script = twoWay(name);
    const QString a = name + QStringLiteral("/a/");
    const QString b = name + QStringLiteral("/b/");
    addRuleTo(script, rule(QStringLiteral("No temporary files"), int(ItemAction::Excluded),
                           extensionIs("tmp")));
    addRuleTo(script,
              rule(QStringLiteral("Drop backups"), int(ItemAction::Delete), extensionIs("bak")));
    addRuleTo(script, rule(QStringLiteral("Default for text"), int(ItemAction::Nothing),
                           extensionIs("txt")));
    writeAged(a + QStringLiteral("scratch.tmp"), "scratch", 2);
    writeAged(b + QStringLiteral("old.bak"), "old", 2);
    writeAged(a + QStringLiteral("old.bak"), "old", 2);
    writeAged(a + QStringLiteral("notes.txt"), "notes", 2);
    writeAged(b + QStringLiteral("sub/deep.tmp"), "deep", 2);
    runOk(name);

    const TwoRootRow rows[] = {
        {"scratch.tmp", "scratch", kMissing}, {"old.bak", kMissing, kMissing},
        {"notes.txt", "notes", "notes"},      {"sub", kFolder, kFolder},
        {"sub/deep.tmp", kMissing, "deep"},
    };
    expectHeld(a, b, rows);
}

// A first backup by a script with rules copies a new folder's files side by side, as one without
// rules does: each is whole, what a rule excludes stays behind (with no entry), what a rule
// copies anyway is copied, and the entries come in the items' order.
TEST_F(ScriptScenarios, AFirstBackupWithRulesCopiesAFolderWholeAndLogsItInOrder) {
    const QString name = QStringLiteral("Ruled backup");
    const Backup backup = newBackup(name);
    addRuleTo(backup.script, rule(QStringLiteral("No temporary files"), int(ItemAction::Excluded),
                                  extensionIs("tmp")));
    addRuleTo(backup.script,
              rule(QStringLiteral("Text as usual"), int(ItemAction::Copy), extensionIs("txt")));
    QStringList copied;
    for (int i = 0; i < 200; ++i) {
        const bool scratch = i % 7 == 3;
        const QString subpath = QStringLiteral("many/f%1.%2")
                                    .arg(i, 3, 10, QChar(u'0'))
                                    .arg(scratch ? u"tmp" : i % 2 ? u"txt" : u"dat");
        writeAged(backup.source + subpath, QByteArray(1 + (i * 997) % 70000, char('a' + i % 26)),
                  2);
        if (!scratch) copied << subpath;
    }
    runOk(name);

    QStringList logged;
    for (const test::LoggedEntry& entry : lastEntries()) {
        if (!entry.item || !entry.item->startsWith(QStringLiteral("many/"))) continue;
        logged << *entry.item;
        EXPECT_TRUE(entry.events.empty()) << entry.item->toStdString();
    }
    EXPECT_EQ(logged, copied);
    QStringList held;
    for (const QString& subpath : copied) {
        EXPECT_EQ(contents(backup.destination + subpath), contents(backup.source + subpath))
            << subpath.toStdString();
    }
    for (const QString& path : snapshot(backup.destination + QStringLiteral("many")).keys())
        held << QStringLiteral("many/") + path;
    EXPECT_EQ(held, copied);
}

// Replaced and deleted files go to the archive unless an archive rule says not to keep them.
TEST_F(ScriptScenarios, AnArchiveRuleKeepsReplacedAndDeletedFilesOutOfTheArchive) {
    const QString name = QStringLiteral("Archived");
    const QString source = name + QStringLiteral("/source/");
    const QString destination = name + QStringLiteral("/destination/");
    store::ManagedObject* script = addBackup(name, folder(source), folder(destination));
    addArchive(script, name + QStringLiteral("/archive"));
    addRuleTo(
        script,
        rule(QStringLiteral("Drafts are not kept"), model::kRuleDoNotArchive, extensionIs("doc")),
        true);
    struct Row {
        const char* file;
        bool deleted; // from the source after the first run, else replaced there
        QByteArray archived;
    };
    const Row rows[] = {
        {"draft.doc", false, kMissing},
        {"notes.txt", false, "old"},
        {"lost.doc", true, kMissing},
        {"lost.txt", true, "old"},
    };
    for (const Row& row : rows)
        writeAged(source + QString::fromLatin1(row.file), "old", 3);
    runOk(name);
    for (const Row& row : rows) {
        if (row.deleted)
            remove(source + QString::fromLatin1(row.file));
        else
            writeAged(source + QString::fromLatin1(row.file), "new", 1);
    }
    runOk(name);

    const QMap<QString, QByteArray> archived = filesByName(name + QStringLiteral("/archive"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        EXPECT_EQ(contents(destination + QString::fromLatin1(row.file)),
                  row.deleted ? kMissing : QByteArray("new"));
        EXPECT_EQ(archived.value(QString::fromLatin1(row.file), kMissing), row.archived);
    }
}

} // namespace
