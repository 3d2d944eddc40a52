#include "CatalogTestTrees.h"

#include "core/archive/ArchiveError.h"
#include "core/archive/KeyedArchiver.h"
#include "core/archive/KeyedUnarchiver.h"
#include "core/catalog/CatalogArchive.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <functional>
#include <vector>

using namespace vorn;
using namespace vorn::archive;

namespace {

// Builds a catalog-shaped archive by hand, for shapes our own writer never makes.
QByteArray handMadeCatalog(const std::function<Uid(KeyedArchiver&, Uid nodeClass)>& build) {
    KeyedArchiver a;
    const Uid nodeClass = a.classUid({QStringLiteral("CatalogNode"), QStringLiteral("NSObject")});
    const Uid root = build(a, nodeClass);
    return a.finish(root);
}

void defineNode(KeyedArchiver& a, Uid nodeClass, Uid uid, Uid date, Uid children) {
    a.defineObject(
        uid, nodeClass,
        {KeyedField::object("CN_ModDate", date), KeyedField::object("CN_Children", children)});
}

void expectCorrupt(const QByteArray& bytes, const char* what) {
    Result<std::unique_ptr<CatalogNode>> r = unarchiveCatalog(bytes);
    ASSERT_FALSE(r) << what;
    EXPECT_EQ(r.error().code(), kCorruptArchiveCode) << what;
}

// Reads good with bytes overwritten at random, round after round: a refusal is a corrupt
// archive, never a crash. Gives how many rounds were refused.
int readDamagedAtRandom(const QByteArray& good, quint32 seed, int rounds, int bytesPerRound) {
    QRandomGenerator random(seed);
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        QByteArray bad = good;
        for (int i = 0; i < bytesPerRound; ++i)
            bad[qsizetype(random.bounded(quint32(bad.size())))] = char(random.bounded(256));
        Result<std::unique_ptr<CatalogNode>> r = unarchiveCatalog(bad);
        if (!r) {
            EXPECT_EQ(r.error().code(), kCorruptArchiveCode);
            ++refused;
        }
    }
    return refused;
}

} // namespace

TEST(CatalogArchive, EmptyNodeRoundTripsAsSuch) {
    Result<std::unique_ptr<CatalogNode>> back = unarchiveCatalog(archiveCatalog(CatalogNode()));
    ASSERT_TRUE(back);
    EXPECT_FALSE((*back)->modDate().isValid());
    EXPECT_EQ((*back)->children(), nullptr);
}

TEST(CatalogArchive, TreeOfThousandsOfNodesRoundTrips) {
    const auto tree = test::makeCatalogTree({20, 15, 10});
    ASSERT_GT(test::countCatalogNodes(*tree), 3000u);
    Result<std::unique_ptr<CatalogNode>> back = unarchiveCatalog(archiveCatalog(*tree));
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    EXPECT_EQ(test::firstCatalogDifference(*tree, **back), QString());
}

TEST(CatalogArchive, TheStampRoundTripsWithOrWithoutEncryptedRoots) {
    const QVariantMap volumes{{QStringLiteral("A"), QStringLiteral("uuid:1")}};
    for (const QStringList& encrypted : {QStringList(), QStringList{QStringLiteral("B")}}) {
        const CatalogStamp stamp{QStringLiteral("fingerprint"), volumes, encrypted};
        Result<UnarchivedCatalog> back =
            unarchiveStampedCatalog(archiveCatalog(CatalogNode(), stamp));
        ASSERT_TRUE(back) << back.error().toString().toStdString();
        EXPECT_EQ(back->stamp, stamp);
    }
    // The encrypted copies a root no longer encrypted still holds keep their stored paths' bytes,
    // whatever they are.
    const CatalogStamp withCopiesLeft{
        QStringLiteral("fingerprint"),
        volumes,
        {QStringLiteral("B"), QStringLiteral("C")},
        {{QStringLiteral("B"),
          {QByteArray("Album/photo.jpg.vornencrypted"), QByteArray("caf\xe9.vornencrypted")}}}};
    Result<UnarchivedCatalog> back =
        unarchiveStampedCatalog(archiveCatalog(CatalogNode(), withCopiesLeft));
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    EXPECT_EQ(back->stamp, withCopiesLeft);
    // An encrypted root that is no name is a damaged stamp.
    const QByteArray bad = handMadeCatalog([](KeyedArchiver& a, Uid cls) {
        const Uid root = a.reserve();
        a.defineObject(
            root, cls,
            {KeyedField::object("CN_ModDate", kNullUid),
             KeyedField::object("CN_Children", kNullUid),
             KeyedField::object("VornRootsFingerprint",
                                a.encodeString(QStringLiteral("fingerprint"))),
             KeyedField::object("VornVolumeIdentities", a.encodeValue(QVariantMap())),
             KeyedField::object("VornEncryptedRoots", a.encodeValue(QVariantList{QVariant(7)}))});
        return root;
    });
    Result<UnarchivedCatalog> refused = unarchiveStampedCatalog(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), kCorruptArchiveCode);
}

// A run that wants none of the tree reads only what it checks its roots against and the top's
// date; a top without a date stays without one.
TEST(CatalogArchive, WithoutTheTreeOnlyTheStampAndTheTopDateAreRead) {
    const CatalogStamp stamp{QStringLiteral("fingerprint"), {}, {QStringLiteral("B")}};
    const auto tree = test::makeCatalogTree({20, 15});
    const CatalogNode bare;
    for (const CatalogNode* archived : {static_cast<const CatalogNode*>(tree.get()), &bare}) {
        Result<UnarchivedCatalog> back =
            unarchiveStampedCatalog(archiveCatalog(*archived, stamp), {}, false);
        ASSERT_TRUE(back) << back.error().toString().toStdString();
        EXPECT_EQ(back->root, nullptr);
        EXPECT_EQ(back->stamp, stamp);
        EXPECT_EQ(back->topModDate, archived->modDate());
        EXPECT_EQ(back->topModDate.isValid(), archived == tree.get());
    }
}

TEST(CatalogArchive, NodesAreArchivedUnderTheirKeys) {
    CatalogNode root;
    root.setModDate(QDateTime::fromSecsSinceEpoch(978307200 + 10, Qt::UTC));
    root.childWithName(QStringLiteral("child"));
    Result<KeyedUnarchiver> u = KeyedUnarchiver::open(archiveCatalog(root));
    ASSERT_TRUE(u);
    Result<KeyedObjectView> node = u->keyedObject(u->rootUid());
    ASSERT_TRUE(node);
    EXPECT_EQ(node->classes(),
              (QStringList{QStringLiteral("CatalogNode"), QStringLiteral("NSObject")}));
    Result<KeyedObjectView> date = u->keyedObject(*node->objectMember("CN_ModDate"));
    ASSERT_TRUE(date);
    EXPECT_TRUE(date->isKindOf("NSDate"));
    EXPECT_EQ(**date->realMember("NS.time"), 10.0);
    Result<KeyedObjectView> children = u->keyedObject(*node->objectMember("CN_Children"));
    ASSERT_TRUE(children);
    EXPECT_EQ(children->classes().front(), QStringLiteral("NSMutableDictionary"));
    EXPECT_TRUE(children->isKindOf("NSDictionary"));
    const Uid child = children->referenceArrayMember("NS.objects")->front();
    EXPECT_EQ(*u->keyedObject(child)->objectMember("CN_Children"), kNullUid); // none is "$null"
}

TEST(CatalogArchive, ImpossibleShapesAreCorrupt) {
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      const Uid root = a.reserve();
                      const Uid name[] = {a.encodeString(QStringLiteral("loop"))};
                      const Uid node[] = {root};
                      defineNode(a, cls, root, kNullUid, a.encodeDictionary(name, node, true));
                      return root;
                  }),
                  "a node inside itself");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      const Uid root = a.reserve(), shared = a.reserve();
                      defineNode(a, cls, shared, kNullUid, kNullUid);
                      const Uid names[] = {a.encodeString(QStringLiteral("a")),
                                           a.encodeString(QStringLiteral("b"))};
                      const Uid nodes[] = {shared, shared};
                      defineNode(a, cls, root, kNullUid, a.encodeDictionary(names, nodes, true));
                      return root;
                  }),
                  "one node under two names");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      const Uid root = a.reserve(), x = a.reserve(), y = a.reserve();
                      defineNode(a, cls, x, kNullUid, kNullUid);
                      defineNode(a, cls, y, kNullUid, kNullUid);
                      const Uid name = a.encodeString(QStringLiteral("twice"));
                      const Uid names[] = {name, name};
                      const Uid nodes[] = {x, y};
                      defineNode(a, cls, root, kNullUid, a.encodeDictionary(names, nodes, true));
                      return root;
                  }),
                  "a name twice");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      const Uid root = a.reserve();
                      defineNode(a, cls, root, kNullUid,
                                 a.encodeString(QStringLiteral("not a dictionary")));
                      return root;
                  }),
                  "children that are no dictionary");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      const Uid root = a.reserve();
                      defineNode(a, cls, root, a.encodeString(QStringLiteral("yesterday")),
                                 kNullUid);
                      return root;
                  }),
                  "a date that is a string");
    expectCorrupt(
        handMadeCatalog([](KeyedArchiver& a, Uid) { return a.encodeString(QStringLiteral("x")); }),
        "a root that is no node");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid) {
                      const Uid root = a.reserve();
                      a.defineObject(
                          root,
                          a.classUid({QStringLiteral("SomethingElse"), QStringLiteral("NSObject")}),
                          {});
                      return root;
                  }),
                  "a root of another class");
    expectCorrupt(handMadeCatalog([](KeyedArchiver& a, Uid cls) {
                      // A chain one level deeper than allowed.
                      const Uid root = a.reserve();
                      Uid current = root;
                      for (int depth = 0; depth <= kMaxCatalogDepth; ++depth) {
                          const Uid child = a.reserve();
                          const Uid names[] = {a.encodeString(QStringLiteral("d"))};
                          const Uid nodes[] = {child};
                          defineNode(a, cls, current, kNullUid,
                                     a.encodeDictionary(names, nodes, true));
                          current = child;
                      }
                      defineNode(a, cls, current, kNullUid, kNullUid);
                      return root;
                  }),
                  "nested too deeply");
}

TEST(CatalogArchive, TruncatedOrDamagedArchivesAreReported) {
    const QByteArray good = archiveCatalog(*test::makeCatalogTree({6, 5, 4}));
    for (qsizetype n = 0; n < good.size(); n += 37)
        expectCorrupt(good.left(n), "truncated");

    EXPECT_GT(readDamagedAtRandom(good, 7, 1000, 4), 0);
}

namespace {

enum class Damage { None, NodeInTwoFolders, DateThatIsAString, NameTwice };

// A hundred folders of 450 files: large enough that its folders are read by several threads at
// once. The damage, if any, is in the last file of the last folder.
QByteArray largeCatalog(Damage damage) {
    constexpr int kFolders = 100;
    constexpr int kFiles = 450;
    return handMadeCatalog([damage](KeyedArchiver& a, Uid cls) {
        const Uid root = a.reserve();
        std::vector<Uid> folderNames, folders;
        Uid firstFile = kNullUid;
        for (int f = 0; f < kFolders; ++f) {
            std::vector<Uid> names, files;
            for (int i = 0; i < kFiles; ++i) {
                const bool last = f == kFolders - 1 && i == kFiles - 1;
                names.push_back(a.encodeString(
                    QStringLiteral("file-%1").arg(last && damage == Damage::NameTwice ? 0 : i)));
                if (last && damage == Damage::NodeInTwoFolders) {
                    files.push_back(firstFile);
                    continue;
                }
                const Uid file = a.reserve();
                const Uid date =
                    last && damage == Damage::DateThatIsAString
                        ? a.encodeString(QStringLiteral("yesterday"))
                        : a.encodeDate(QDateTime::fromSecsSinceEpoch(1'000'000'000 + i, Qt::UTC));
                defineNode(a, cls, file, date, kNullUid);
                if (firstFile == kNullUid) firstFile = file;
                files.push_back(file);
            }
            const Uid folder = a.reserve();
            defineNode(a, cls, folder, kNullUid, a.encodeDictionary(names, files, true));
            folderNames.push_back(a.encodeString(QStringLiteral("folder-%1").arg(f)));
            folders.push_back(folder);
        }
        defineNode(a, cls, root, kNullUid, a.encodeDictionary(folderNames, folders, true));
        return root;
    });
}

} // namespace

TEST(CatalogArchive, LargeTreeIsReadWholeAndItsDamageFoundWhereverItLies) {
    const QByteArray good = largeCatalog(Damage::None);
    Result<std::unique_ptr<CatalogNode>> whole = unarchiveCatalog(good);
    ASSERT_TRUE(whole) << whole.error().toString().toStdString();
    EXPECT_EQ(test::countCatalogNodes(**whole), 1u + 100u + 100u * 450u);
    const CatalogNode* file = (*whole)->knownChild(QStringLiteral("folder-99"));
    ASSERT_NE(file, nullptr);
    file = file->knownChild(QStringLiteral("file-449"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->modDate(), QDateTime::fromSecsSinceEpoch(1'000'000'449, Qt::UTC));

    expectCorrupt(largeCatalog(Damage::NodeInTwoFolders), "one node in two folders");
    expectCorrupt(largeCatalog(Damage::DateThatIsAString), "a date that is a string");
    expectCorrupt(largeCatalog(Damage::NameTwice), "a name twice");

    // Random damage never crashes the threads that read it.
    readDamagedAtRandom(good, 11, 30, 8);
}

namespace {

// A way to archive a node, given its date (invalid for none) and its children ("$null" for
// none): our writer's own, and others that read back as the same node.
using NodeShape =
    std::function<void(KeyedArchiver&, Uid nodeClass, Uid uid, const QDateTime&, Uid children)>;

Uid dateOfClass(KeyedArchiver& a, const QStringList& chain, const QDateTime& date,
                bool wholeSeconds) {
    if (!date.isValid()) return kNullUid;
    const Uid uid = a.reserve();
    const qint64 ms = date.toMSecsSinceEpoch() - 978307200000;
    a.defineObject(uid, a.classUid(chain),
                   {wholeSeconds ? KeyedField::integer("NS.time", ms / 1000)
                                 : KeyedField::real("NS.time", double(ms) / 1000)});
    return uid;
}

const std::vector<std::pair<const char*, NodeShape>>& nodeShapes() {
    static const std::vector<std::pair<const char*, NodeShape>> shapes{
        {"as written", [](KeyedArchiver& a, Uid cls, Uid uid, const QDateTime& date,
                          Uid children) { defineNode(a, cls, uid, a.encodeDate(date), children); }},
        {"a date in whole seconds",
         [](KeyedArchiver& a, Uid cls, Uid uid, const QDateTime& date, Uid children) {
             defineNode(
                 a, cls, uid,
                 dateOfClass(a, {QStringLiteral("NSDate"), QStringLiteral("NSObject")}, date, true),
                 children);
         }},
        {"a date of a class derived from a date",
         [](KeyedArchiver& a, Uid cls, Uid uid, const QDateTime& date, Uid children) {
             defineNode(a, cls, uid,
                        dateOfClass(a,
                                    {QStringLiteral("OtherDate"), QStringLiteral("NSDate"),
                                     QStringLiteral("NSObject")},
                                    date, false),
                        children);
         }},
        {"members in another order, and one more",
         [](KeyedArchiver& a, Uid cls, Uid uid, const QDateTime& date, Uid children) {
             a.defineObject(uid, cls,
                            {KeyedField::object("CN_Children", children),
                             KeyedField::integer("CN_Other", 7),
                             KeyedField::object("CN_ModDate", a.encodeDate(date))});
         }},
        {"members left out where they are null",
         [](KeyedArchiver& a, Uid cls, Uid uid, const QDateTime& date, Uid children) {
             if (children == kNullUid && !date.isValid())
                 a.defineObject(uid, cls, {});
             else if (children == kNullUid)
                 a.defineObject(uid, cls, {KeyedField::object("CN_ModDate", a.encodeDate(date))});
             else if (!date.isValid())
                 a.defineObject(uid, cls, {KeyedField::object("CN_Children", children)});
             else
                 defineNode(a, cls, uid, a.encodeDate(date), children);
         }},
        {"a node of a class derived from a node",
         [](KeyedArchiver& a, Uid, Uid uid, const QDateTime& date, Uid children) {
             defineNode(a,
                        a.classUid({QStringLiteral("OtherNode"), QStringLiteral("CatalogNode"),
                                    QStringLiteral("NSObject")}),
                        uid, a.encodeDate(date), children);
         }},
    };
    return shapes;
}

} // namespace

// Nodes of every shape mixed in one tree large enough to be read by several threads, each
// shape beside each other, folders' children in plain and mutable dictionaries: the tree reads
// back whole and as archived.
TEST(CatalogArchive, NodesOfEveryShapeReadBackAsArchived) {
    constexpr int kFolders = 120;
    constexpr int kFiles = 250;
    const auto& shapes = nodeShapes();
    const auto shape = [&shapes](int i) { return shapes[std::size_t(i) % shapes.size()].second; };
    const auto dateOf = [](int serial) {
        // Every seventh without one; whole seconds where a shape keeps no less.
        return serial % 7 == 0
                   ? QDateTime()
                   : QDateTime::fromSecsSinceEpoch(1'200'000'000 + serial * 61, Qt::UTC);
    };
    CatalogNode expected;
    const QByteArray bytes = handMadeCatalog([&](KeyedArchiver& a, Uid cls) {
        const Uid root = a.reserve();
        std::vector<Uid> folderNames, folders;
        for (int f = 0; f < kFolders; ++f) {
            const QString folderName = f % 3 == 0 ? QStringLiteral("Ordner ü %1").arg(f)
                                                  : QStringLiteral("folder %1").arg(f);
            CatalogNode& expectedFolder = expected.childWithName(folderName);
            std::vector<Uid> names, files;
            for (int i = 0; i < kFiles; ++i) {
                const int serial = f * kFiles + i + 1;
                const QString name = i % 4 == 0 ? QStringLiteral("файл %1").arg(i)
                                                : QStringLiteral("file %1").arg(i);
                CatalogNode& expectedFile = expectedFolder.childWithName(name);
                expectedFile.setModDate(dateOf(serial));
                names.push_back(a.encodeString(name));
                files.push_back(a.reserve());
                shape(f + i)(a, cls, files.back(), dateOf(serial), kNullUid);
            }
            expectedFolder.setModDate(dateOf(f));
            folderNames.push_back(a.encodeString(folderName));
            folders.push_back(a.reserve());
            shape(f)(a, cls, folders.back(), dateOf(f),
                     a.encodeDictionary(names, files, f % 2 == 0));
        }
        shape(0)(a, cls, root, QDateTime(), a.encodeDictionary(folderNames, folders, false));
        return root;
    });

    Result<std::unique_ptr<CatalogNode>> back = unarchiveCatalog(bytes);
    ASSERT_TRUE(back) << back.error().toString().toStdString();
    EXPECT_EQ(test::countCatalogNodes(**back), 1u + kFolders + kFolders * kFiles);
    EXPECT_EQ(test::firstCatalogDifference(expected, **back), QString());
}
