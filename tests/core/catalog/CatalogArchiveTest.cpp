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
