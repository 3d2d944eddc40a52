/*
 * Checks the labels under which source folders are shown: the plain name where it is met once,
 * with a parent folder or a volume added where two folders share it. The table tests turn relative
 * paths into real folders and hand them to uniqueLabelsForPaths. The script tests build managed
 * objects and ask uniqueLabelsForPreviewItem, or RootLabelLooks, whose volume facts come from a
 * function of the test. The link test sets the HTML of makeVornLink in a text document and reads
 * the formats back.
 */
#include "app/roots/RootLabels.h"
#include "app/base/Links.h"
#include "app/roots/RootLabelLooks.h"
#include "core/model/RunScript.h"
#include "core/volumes/VolumeNames.h"

#include "core/model/ModelFixture.h"
#include "support/Skip.h"
#include "support/VolumeFixtures.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <mutex>

using namespace vorn;

namespace {

// The long formats give "In Projects (on A):"; the short ones leave out "In", and also the colon
// where the name stands alone, as in "Notes".
const QStringList kLong = app::rootLabelFormats(false);
const QStringList kShort = app::rootLabelFormats(true);

struct Case {
    const char* name;
    QStringList paths; // relative to the test's folder, or absolute
    QStringList formats;
    QStringList labels;
};

class RootLabels : public ::testing::Test {
protected:
    // Labels the paths, the relative ones made as folders in the test's folder first.
    QStringList labelsOf(const Case& c) {
        QStringList paths;
        for (const QString& path : c.paths) {
            // The marker is no path: it has to reach the labelling unchanged to be answered with
            // "Source", so no folder is made for it.
            if (path.startsWith(u'/') || path == app::kItemizedRootMarker) {
                paths << path;
                continue;
            }
            QDir().mkpath(dir.filePath(path));
            paths << dir.filePath(path);
        }
        return app::uniqueLabelsForPaths(paths, c.formats);
    }

    test::TempDir dir;
};

TEST_F(RootLabels, FoldersOfOneNameAreToldApartByTheirParents) {
    // For one/Work/Projects and two/Work/Projects the parent Work is shared, so the next one up
    // tells them apart. Notes, in the same list, is met once and stays bare. A list cut to three
    // formats yields no labels.
    const Case cases[] = {
        {"names met once", {"Documents", "Pictures"}, kLong, {"In Documents:", "In Pictures:"}},
        {"same name on one volume",
         {"Users/user1/A/Projects", "Users/user1/B/Projects"},
         kLong,
         {"In Projects (within A):", "In Projects (within B):"}},
        {"the parents differ further up",
         {"one/Work/Projects", "two/Work/Projects", "Notes"},
         kShort,
         {"Projects (within one):", "Projects (within two):", "Notes"}},
        {"the same folder twice runs out of parents",
         {"Music", "Music"},
         kLong,
         {"In Music:", "In Music:"}},
        {"a list root is the source",
         {app::kItemizedRootMarker, "Music"},
         kLong,
         {"Source", "In Music:"}},
        {"three formats are no formats", {"Music"}, kLong.mid(0, 3), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labelsOf(c), c.labels) << c.name;
}

TEST_F(RootLabels, FoldersOnDifferentVolumesAreNamedWithTheirVolumes) {
    VORN_SKIP_UNLESS_ROOT();
    // Where removable volumes sit: /media/<user>/<name> and /run/media/<user>/<name>.
    std::vector<std::unique_ptr<test::MountPointGuard>> guards;
    for (const char* volume : {"media/user/A", "media/user/B", "run/media/user/X"}) {
        const QString mountPoint = dir.makeFolder(QString::fromLatin1(volume));
        guards.push_back(std::make_unique<test::MountPointGuard>(mountPoint));
        // A tmpfs has no label, so the names expected below, A, B and X, are the last parts of the
        // mount points.
        test::runSetupTool(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                                     QStringLiteral("none"), mountPoint});
    }
    const QString system = volumes::volumeNameForMountPath(QStringLiteral("/"));
    // The parents here are called A and B as well, yet "on" is expected and not "within":
    // different volumes count before different parents.
    const Case cases[] = {
        {"same name on two volumes",
         {"media/user/A/Projects", "media/user/B/Projects"},
         kLong,
         {"In Projects (on A):", "In Projects (on B):"}},
        {"short form",
         {"media/user/A/Projects", "media/user/B/Projects"},
         kShort,
         {"Projects (on A):", "Projects (on B):"}},
        {"whole volumes",
         {"run/media/user/X", "/"},
         kLong,
         {"On volume X:", QStringLiteral("On volume %1:").arg(system)}},
        {"whole volume, short", {"run/media/user/X"}, kShort, {"X"}},
    };
    // labelsOf makes Projects inside the mounts, which must therefore be in place by now; made
    // before them, the folders would be hidden beneath.
    for (const Case& c : cases)
        EXPECT_EQ(labelsOf(c), c.labels) << c.name;
}

class RootLabelsOfScripts : public test::ModelFixture {};

TEST_F(RootLabelsOfScripts, RootsAreLabelledInTheirOrder) {
    auto* script = insert<model::RunScript>("RunScript");
    const QString first = dir.makeFolder(QStringLiteral("A/Projects"));
    const QString second = dir.makeFolder(QStringLiteral("B/Projects"));
    QList<store::ManagedObject*> roots;
    // The orders are 2.0 for A, 0.0 for B and 1.0 for the list below, so roots added as A, B, list
    // must be labelled as B, list, A.
    for (const auto& [order, path] : {std::pair{2.0, first}, std::pair{0.0, second}}) {
        store::ManagedObject* root = insert("PathRoot");
        root->setValue(u"path", path);
        root->setValue(u"order", order);
        roots << root;
    }
    store::ManagedObject* list = insert("ItemizedRoot");
    list->setValue(u"order", 1.0);
    roots << list;
    script->setToMany(u"roots", roots);

    EXPECT_EQ(app::uniqueLabelsForPreviewItem(script, true),
              (QStringList{"Projects (within B):", "Source", "Projects (within A):"}));
    EXPECT_TRUE(
        app::uniqueLabelsForPreviewItem(insert<model::Script>("BatchScript"), true).isEmpty());
}

// The windows keep a script's finished labels; what they were made from changing must still
// show: a volume renamed, a root moved elsewhere.
TEST_F(RootLabelsOfScripts, KeptLabelsGiveWayToARenamedVolumeAndToAChangedRoot) {
    struct Volumes {
        std::mutex mutex;
        QString second = QStringLiteral("Spare");
    };
    // Captured by value, the shared pointer keeps the data alive for a lookup that outlasts the
    // test's own variables.
    const auto volumes = std::make_shared<Volumes>();
    app::RootLabelLooks looks([volumes](const QStringList& paths) {
        app::RootVolumeFacts facts;
        facts.rootVolumeName = QStringLiteral("System");
        const std::lock_guard lock(volumes->mutex);
        for (const QString& path : paths) {
            facts.wholeVolume << false;
            facts.volumeNames << (path.contains(QStringLiteral("/A/")) ? QStringLiteral("Disk")
                                                                       : volumes->second);
        }
        return facts;
    });
    auto* script = insert<model::RunScript>("RunScript");
    QList<store::ManagedObject*> roots;
    for (const char* folder : {"A/Projects", "B/Projects"}) {
        store::ManagedObject* root = insert("PathRoot");
        root->setValue(u"path", dir.makeFolder(QString::fromLatin1(folder)));
        root->setValue(u"order", double(roots.size()));
        roots << root;
    }
    script->setToMany(u"roots", roots);
    save(); // the windows label the roots of saved scripts only

    // Connected before the first call to labels, or a signal that this call brings about could be
    // missed.
    QSignalSpy seen(&looks, &app::RootLabelLooks::labelsSeen);
    // The first answer has no volume facts yet and falls back on the parents; after labelsSeen the
    // volumes are named.
    EXPECT_EQ(looks.labels(script, true),
              (QStringList{"Projects (within A):", "Projects (within B):"}));
    ASSERT_TRUE(seen.wait(10000));
    EXPECT_EQ(looks.labels(script, true), (QStringList{"Projects (on Disk):", "Projects (on Spare):"}));
    EXPECT_EQ(looks.labels(script, false),
              (QStringList{"In Projects (on Disk):", "In Projects (on Spare):"}));

    {
        // The braces free the mutex before the wait, during which the lookup function has to take
        // it.
        const std::lock_guard lock(volumes->mutex);
        volumes->second = QStringLiteral("Backup");
    }
    // Nothing in the model changes when a volume is renamed, so labels is asked again and again
    // until the new name shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return looks.labels(script, true) ==
                   QStringList{"Projects (on Disk):", "Projects (on Backup):"};
        },
        10000))
        << looks.labels(script, true).join(u'|').toStdString();

    roots[1]->setValue(u"path", dir.makeFolder(QStringLiteral("B/Music")));
    // No event loop turns between the new path and the next line, so the change is processed by
    // hand. The names Projects and Music then differ, and neither volume nor parent is needed.
    context->processPendingChanges();
    EXPECT_EQ(looks.labels(script, true), (QStringList{"Projects", "Music"}));
}

// The link's colour is the widget's (see LinkedTextTest); the link itself covers the text.
TEST(Links, TheWholeTextLinksUnderlined) {
    QTextDocument document;
    // A default style sheet applies to HTML set after it, so this comes before setHtml.
    document.setDefaultStyleSheet(QStringLiteral("a { color: #128040 }"));
    // Unescaped, <Helper> would be read as a tag and disappear from the text.
    document.setHtml(app::makeVornLink(QStringLiteral("Install <Helper> & go"),
                                       QStringLiteral("installHelper")));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("Install <Helper> & go"));
    const QTextBlock block = document.firstBlock();
    // The loop checks each fragment but would pass with none at all; the summed lengths must reach
    // the whole text, 21 characters.
    int covered = 0;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_EQ(format.anchorHref(), QStringLiteral("vornpro://installHelper"));
        EXPECT_EQ(format.foreground().color(), QColor(0x12, 0x80, 0x40));
        EXPECT_TRUE(format.fontUnderline());
        covered += it.fragment().length();
    }
    EXPECT_EQ(covered, document.toPlainText().size());
}

} // namespace
