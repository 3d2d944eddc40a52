/*
 * Runs the real engine on scripts whose roots or user may keep a run from starting, and checks the
 * result together with the events logged for the run as a whole. Each test arranges a script in
 * the store, calls runToEnd with its name and then reads the log through globalEvents or
 * globalCodes. Those follow lastRunUUID, so the events of one run must be looked at before the
 * next one starts. Most cases expect an exact list of codes, which means that an additional event
 * fails a test just as a missing one does.
 */
#include "EngineRunFixture.h"

#include "../runlog/RunLogFiles.h"
#include "core/codes/EventCodes.h"
#include "support/Skip.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace vorn;

namespace {

// An event of the run as a whole, with its details as a reader of the details file gets them.
struct GlobalEvent {
    int code = 0;
    QVariantMap details;
};

// Converts the kinds of value these details are read for: strings, unsigned integers and, by
// calling itself, arrays of them. Other kinds give an invalid QVariant, whose text is empty.
QVariant variantOf(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_STRING:
        return test::stringOf(node);
    case PLIST_UINT:
        return QVariant::fromValue(qulonglong(test::uintOf(node)));
    case PLIST_ARRAY: {
        QVariantList list;
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            list << variantOf(plist_array_get_item(node, i));
        return list;
    }
    default:
        return {};
    }
}

// The real engine run on scripts over folders of a temporary tree.
class RunDriverTest : public test::EngineRunFixture {
protected:
    // Reads two files of the last run, the log and its details with "-D" added to the name. An
    // entry without an item belongs to the run itself; the others are passed over. A log that
    // can't be parsed is recorded as a failure and gives an empty list, so a test expecting no
    // events still fails.
    QList<GlobalEvent> globalEvents() const {
        const QString log = dir.filePath(QStringLiteral("Runs/") + lastRunUUID);
        const QByteArray details = test::fileBytes(log + QStringLiteral("-D"));
        const auto entries = test::parseRunLog(test::fileBytes(log));
        EXPECT_TRUE(entries.has_value());
        QList<GlobalEvent> events;
        if (!entries) return events;
        for (const test::LoggedEntry& entry : *entries) {
            if (entry.item) continue;
            for (const test::LoggedEvent& e : entry.events) {
                GlobalEvent event{e.code, {}};
                // A details value of 0 means that the event has no record. Of a record only Paths
                // and Root are kept, and only where they are present.
                if (e.details)
                    if (test::PlistPtr record = test::detailsRecordAt(details, e.details)) {
                        for (const char* key : {"Paths", "Root"})
                            if (plist_t value = plist_dict_get_item(record.get(), key))
                                event.details.insert(QString::fromLatin1(key), variantOf(value));
                    }
                events << event;
            }
        }
        return events;
    }
    QList<int> globalCodes() const {
        QList<int> codes;
        for (const GlobalEvent& event : globalEvents())
            codes << event.code;
        return codes;
    }
};

} // namespace

TEST_F(RunDriverTest, ABackupIntoItsOwnSourceFailsWithBothPathsAndRunsWithTheMarker) {
    const QString source = folder(QStringLiteral("home"));
    const QString inside = folder(QStringLiteral("home/backup"));
    addBackup(QStringLiteral("Nested"), source, inside);

    EXPECT_EQ(runToEnd(QStringLiteral("Nested")), kResultFailed);
    const QList<GlobalEvent> events = globalEvents();
    ASSERT_EQ(events.size(), 1) << engineOutput().toStdString();
    EXPECT_EQ(events.first().code, event::kNestedBase);
    EXPECT_EQ(events.first().details.value(QStringLiteral("Paths")).toStringList(),
              (QStringList{source, inside}));

    // An empty file is enough, as it is the name that counts. It lies in the folder that also
    // holds Runs, not among the folders being backed up.
    QFile marker(dir.filePath(QStringLiteral("Don'tCheckForNesting")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    EXPECT_EQ(runToEnd(QStringLiteral("Nested")), kResultOk) << engineOutput().toStdString();
    // The last run is now the second one, so this reads a new log and not that of the failure
    // above.
    EXPECT_TRUE(globalCodes().isEmpty());
}

TEST_F(RunDriverTest, NestingIsByWholeComponentsAndSeesThroughLinks) {
    struct Case {
        const char* what;
        QString source;
        QString destination;
        bool nested;
    } cases[] = {
        {"a sibling whose name starts with the source's", folder(QStringLiteral("x")),
         folder(QStringLiteral("xy")), false},
        {"a folder inside the source", folder(QStringLiteral("a")), folder(QStringLiteral("a/y")),
         true},
        {"the source inside the destination", folder(QStringLiteral("b/inner")),
         folder(QStringLiteral("b")), true},
        {"the same folder", folder(QStringLiteral("c")), folder(QStringLiteral("c")), true},
        {"a destination reached through a link into the source", folder(QStringLiteral("d")),
         data.filePath(QStringLiteral("link-into-d/sub")), true},
    };
    // The link case needs both steps before it runs: d/sub has to exist, and link-into-d has to
    // point at d, so that link-into-d/sub and d/sub are one folder. The table itself only made up
    // the path.
    folder(QStringLiteral("d/sub"));
    ASSERT_TRUE(QFile::link(data.filePath(QStringLiteral("d")),
                            data.filePath(QStringLiteral("link-into-d"))));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A name of its own for each case keeps the scripts apart in the store they share.
        const QString name = QStringLiteral("Case %1").arg(++n);
        addBackup(name, c.source, c.destination);
        EXPECT_EQ(runToEnd(name), c.nested ? kResultFailed : kResultOk);
        EXPECT_EQ(globalCodes(), c.nested ? QList<int>{event::kNestedBase} : QList<int>{});
    }
}

TEST_F(RunDriverTest, ADestinationInsideABindMountOfTheSourceIsNested) {
    VORN_SKIP_UNLESS_ROOT();
    const QString source = folder(QStringLiteral("source"));
    folder(QStringLiteral("source/backup"));
    const QString view = folder(QStringLiteral("view"));
    // A bind mount shows the same folders under a second path without any link. source/backup can
    // now also be reached as view/backup, and following links in the path wouldn't reveal it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"), {QStringLiteral("--bind"), source, view}),
              0);
    // Unmounts on leaving the test, also when a failed ASSERT returns early. The mount has to be
    // gone before the temporary folders are removed, or removing view would reach into source.
    struct Unmount {
        QString path;
        ~Unmount() { QProcess::execute(QStringLiteral("umount"), {path}); }
    } unmount{view};

    addBackup(QStringLiteral("Bound"), source, view + QStringLiteral("/backup"));
    EXPECT_EQ(runToEnd(QStringLiteral("Bound")), kResultFailed);
    EXPECT_EQ(globalCodes(), QList<int>{event::kNestedBase});
}

TEST_F(RunDriverTest, RootsThatAreNotSetFailWithTheRootTheyAre) {
    // Each arrange function spoils one thing in a script that already has two good roots. The root
    // expected in the details is a name for the archive, an index for a root of the script, such
    // as 2 for the third, or nothing.
    struct Case {
        const char* what;
        std::function<void(store::ManagedObject*)> arrange;
        int code;
        QVariant root;
    } cases[] = {
        {"archiving without an archive root",
         [this](store::ManagedObject* script) { setSetting(script, u"archivingEnabled", true); },
         event::kBaseImproperlyConfigured, QStringLiteral("Archive")},
        {"archiving onto a root whose kind was never chosen",
         [this](store::ManagedObject* script) {
             // The object inserted is a bare Root, where a chosen folder would be a PathRoot with
             // a path.
             setSetting(script, u"archivingEnabled", true);
             script->setToOne(u"archive", insert("Root"));
             save();
         },
         event::kBaseImproperlyConfigured, QStringLiteral("Archive")},
        {"a third root whose kind was never chosen",
         [this](store::ManagedObject* script) { addRoot(script, QString(), "Root"); },
         event::kBaseImproperlyConfigured, 2},
        {"a master root that is not among the roots",
         [this](store::ManagedObject* script) {
             // This root has a kind and an existing folder, so the only thing wrong with it is
             // that it isn't one of the script's roots.
             store::ManagedObject* stray = insert("PathRoot");
             stray->setValue(u"path", folder(QStringLiteral("stray")));
             script->setToOne(u"masterRoot", stray);
             save();
         },
         event::kBaseImproperlyConfigured, QVariant()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("Unset %1").arg(++n);
        store::ManagedObject* script = addRunScript(name);
        addRoot(script, folder(name + QStringLiteral("/one")));
        addRoot(script, folder(name + QStringLiteral("/two")));
        c.arrange(script);
        EXPECT_EQ(runToEnd(name), kResultFailed);
        const QList<GlobalEvent> events = globalEvents();
        ASSERT_EQ(events.size(), 1);
        EXPECT_EQ(events.first().code, c.code);
        // Compared as text because the types differ: the log gives an unsigned integer and the
        // table an int, and both read "2". The invalid value of the last case reads as empty, so
        // that event must come without a root.
        EXPECT_EQ(events.first().details.value(QStringLiteral("Root")).toString(),
                  c.root.toString());
    }
}

TEST_F(RunDriverTest, ABootableCopyFailsForAnEngineThatIsNotRootBeforeAnyRootOpens) {
    VORN_SKIP_UNLESS_ROOT();
    store::ManagedObject* script = addRunScript(QStringLiteral("Whole disk"));
    // A root at the top of the file system is what makes this script a copy of the whole disk.
    addRoot(script, QStringLiteral("/"));
    // Opening this root would report 36: it must never be reached.
    addRoot(script, QString(), "Root");
    // The run takes "nobody" as its user, so the checks see an engine that is not root.
    setSetting(script, u"runAsUser", qint64(65534));
    EXPECT_EQ(runToEnd(QStringLiteral("Whole disk")), kResultFailed);
    // The list must hold this code alone, which also shows that the second root was not opened:
    // its failure would have added another.
    EXPECT_EQ(globalCodes(), QList<int>{event::kMustRunAsRoot});
}

TEST_F(RunDriverTest, TheRunAsUserIsTakenOrTheRunFails) {
    // The expected outcomes don't depend on who runs the tests, since the engine's own user is
    // taken from geteuid. The last id is one that the system must have no account for.
    struct Case {
        const char* what;
        QVariant runAsUser;
        int result;
        QList<int> codes;
    } cases[] = {
        {"no run-as user", QVariant(), kResultOk, {}},
        {"-1 keeps the engine's own user", qint64(-1), kResultOk, {}},
        {"the engine's own user", qint64(::geteuid()), kResultOk, {}},
        {"a user id without an account",
         qint64(3'999'999),
         kResultFailed,
         {event::kCouldntChangeUser}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QStringLiteral("User %1").arg(++n);
        store::ManagedObject* script = addRunScript(name);
        // One empty folder will do as the only root, as these cases are about the user and not
        // about copying.
        addRoot(script, folder(name));
        setSetting(script, u"runAsUser", c.runAsUser);
        EXPECT_EQ(runToEnd(name), c.result) << engineOutput().toStdString();
        EXPECT_EQ(globalCodes(), c.codes);
    }
}
