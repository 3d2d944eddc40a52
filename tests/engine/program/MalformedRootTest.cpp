// Texts of a store that the system would cut short at a NUL: a root holding one is refused, and
// the run writes nothing anywhere.
#include "ProgramStores.h"
#include "support/Programs.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

// One place to put the malformed text: the entity to insert as the second root and the attribute
// that receives it. Both go to the store as they stand, so they must be names its model knows.
struct Case {
    const char* what;
    const char* entity; // of the second root
    const char* attribute;
    bool archive; // the root is the script's archive
};

} // namespace

TEST(MalformedRoot, ARootWhoseTextHoldsANulIsRefusedAndNothingIsWritten) {
    const Case cases[] = {
        {"a folder's path", "PathRoot", "path", false},
        {"a volume's last mount point", "VolumeRoot", "lastSeenFSPath", false},
        {"a root's name", "PathRoot", "name", false},
        {"the archive's path", "PathRoot", "path", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const QString source = dir.makeFolder(QStringLiteral("source"));
        dir.writeFile(QStringLiteral("source/photo.jpg"), "photo\n");
        // Cut at its NUL, the text names this empty folder.
        const QString cut = dir.makeFolder(QStringLiteral("cut"));
        const QString storePath = dir.filePath(QStringLiteral("Vorn6Pro.vorndata"));
        test::makeStoreWithRunScript(storePath, QStringLiteral("Photos"));
        {
            // Opened without the create mode, since the store was made just above. The block
            // closes this side's access before the engine starts.
            auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                                  store::OpenMode::ReadWrite)
                             .value();
            auto context = store::ObjectContext::create(store).value();
            store::ManagedObject* script =
                context->fetch(QStringLiteral("RunScript")).value().first();
            store::ManagedObject* first = context->insert(QStringLiteral("PathRoot"));
            first->setValue(u"path", source);
            script->addToMany(u"roots", first);
            store::ManagedObject* second = context->insert(QString::fromLatin1(c.entity));
            // Gives the root a good path where its entity has one, so that in the name case the
            // name alone is at fault. In the path cases the next call replaces it.
            if (second->entity().hasAttribute(u"path")) second->setValue(u"path", cut);
            // For a test folder /t this is "/t/cut", a NUL and "/../elsewhere". Cut at the NUL it
            // names /t/cut; taken whole, with the ".." resolved, it names /t/elsewhere.
            second->setValue(QString::fromLatin1(c.attribute),
                             cut + QChar(0) + QStringLiteral("/../elsewhere"));
            // As the archive, the malformed root is no backup target, so the script gets a sound
            // second root, and archiving is turned on to bring the archive into use.
            if (c.archive) {
                store::ManagedObject* other = context->insert(QStringLiteral("PathRoot"));
                other->setValue(u"path", dir.makeFolder(QStringLiteral("other")));
                script->addToMany(u"roots", other);
                script->setToOne(u"archive", second);
                script->toOne(u"settings")->setValue(u"archivingEnabled", true);
            } else {
                script->addToMany(u"roots", second);
            }
            ASSERT_TRUE(context->save().ok());
        }

        const ToolResult run = test::runBuiltProgram(QStringLiteral("vorn-engine"),
                                                     {storePath, QStringLiteral("Photos")});
        // Refusing the root is an outcome of the run and not a failed start, so the exit code
        // stays 0 and the record carries the failure.
        EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
        EXPECT_TRUE(run.standardError.contains("holds a NUL")) << run.standardError.toStdString();
        // An empty "cut" rules out the shortened reading and a missing "elsewhere" the full one.
        // Where "other" was never made, isEmpty is true as well.
        EXPECT_TRUE(QDir(cut).isEmpty());
        EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("other"))).isEmpty());
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("elsewhere"))));
        const auto reader = test::readStore(storePath);
        const auto records = reader->fetch(QStringLiteral("RunLog")).value();
        ASSERT_EQ(records.size(), 1);
        EXPECT_NE(records.first()->value(u"result").toInt(), 0);
    }
}
