/*
 * Builds a throwaway ext4 volume on a loop device, puts the source and destination folders on it,
 * writes a one-script store and starts the daemon. The tests then change files through the shell,
 * run the engine on that store and compare the copies. storePath ties the steps together: a run
 * and a uuid lookup both use whichever store was made last. Whether the daemon vouched for its
 * data is read from its log, by counting one message before and after a run.
 */
#include "StillpassRunFixture.h"

#include "support/Programs.h"
#include "support/Skip.h"

#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace vorn::test {

namespace {

const QString kScriptName = QStringLiteral("Backup");
// Must match the daemon's log text exactly: with other wording the count stays at 0, and a test
// expecting no new handover would pass without proving anything.
const QString kTrustedHandover = QStringLiteral("its Stillpass data is valid");

// A script store holding one backup from `source` to `destination` that uses Stillpass.
void makeBackupStore(const QString& storePath, const QString& source, const QString& destination) {
    auto opened = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate);
    ASSERT_TRUE(opened.ok());
    auto context = store::ObjectContext::create(*opened);
    ASSERT_TRUE(context.ok());
    store::ManagedObject* script = (*context)->insert(QStringLiteral("RunScript"));
    store::ManagedObject* settings = (*context)->insert(QStringLiteral("Settings"));
    settings->setValue(u"useMonitorData", true);
    script->setValue(u"name", kScriptName);
    script->setToOne(u"settings", settings);
    // The source gets order 0 and the destination 1. The master root is picked by comparing paths,
    // so the two must differ.
    int order = 0;
    for (const QString& path : {source, destination}) {
        store::ManagedObject* root = (*context)->insert(QStringLiteral("PathRoot"));
        root->setValue(u"path", path);
        root->setValue(u"order", order++);
        script->addToMany(u"roots", root);
        if (path == source) script->setToOne(u"masterRoot", root);
    }
    ASSERT_TRUE((*context)->save().ok());
}

} // namespace

void StillpassRunFixture::SetUp() {
    VORN_SKIP_UNLESS_ROOT();
    // Room for the tens of thousands of files some tests make beside the roots.
    const QString image = work.filePath(QStringLiteral("volume.img"));
    runSetupTool(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("512M"), image});
    // Each file needs an inode, so their number is set here: three rounds of 48,000 files take
    // 144,000 of the 150,000.
    runSetupTool(QStringLiteral("mkfs.ext4"),
                 {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-N"),
                  QStringLiteral("150000"), image});
    imageGuard_ = std::make_unique<ImageGuard>(image);
    mountPoint = work.makeFolder(QStringLiteral("mnt"));
    mountGuard_ = std::make_unique<MountPointGuard>(mountPoint);
    runSetupTool(QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("loop"), image, mountPoint});
    // Made only after the mount, since folders made earlier would be hidden beneath it.
    ASSERT_TRUE(QDir().mkpath(source()));
    ASSERT_TRUE(QDir().mkpath(destination()));
    storePath = work.makeFolder(QStringLiteral("store")) + QStringLiteral("/Vorn6Pro.vorndata");
    makeBackupStore(storePath, source(), destination());
    startDaemon();
}

void StillpassRunFixture::TearDown() {
    // Runs before the fixture's members are destroyed, so the daemon is stopped before the mount
    // and image guards go. GoogleTest also calls it when SetUp skipped or failed.
    stopDaemon();
}

void StillpassRunFixture::useRoots(const QString& source, const QString& destination) {
    storePath =
        work.makeFolder(QStringLiteral("other store")) + QStringLiteral("/Vorn6Pro.vorndata");
    makeBackupStore(storePath, source, destination);
}

ToolResult StillpassRunFixture::runBackup() {
    ToolOptions options;
    options.environment = environment();
    return runBuiltProgram(QStringLiteral("vorn-engine"), {storePath, kScriptName}, options);
}

void StillpassRunFixture::runTrustedBackup() {
    const int before = trustedHandovers();
    const ToolResult result = runBackup();
    EXPECT_TRUE(result.succeeded()) << result.standardError.toStdString();
    // Both roots are handed over valid data.
    EXPECT_EQ(trustedHandovers(), before + 2) << daemonLog().toStdString();
}

// Reads until 100 ms pass without new output, then counts over the whole log. The result is a
// running total, so callers compare two readings.
int StillpassRunFixture::trustedHandovers() {
    // What the daemon wrote before the engine ended is in the pipe by now.
    while (daemon.waitForReadyRead(100))
        daemonLog();
    return int(daemonLog().count(kTrustedHandover));
}

QString StillpassRunFixture::source(const QString& relative) const {
    return mountPoint + QStringLiteral("/src") + (relative.isEmpty() ? QString() : u'/' + relative);
}

QString StillpassRunFixture::destination(const QString& relative) const {
    return mountPoint + QStringLiteral("/dst") + (relative.isEmpty() ? QString() : u'/' + relative);
}

// Compares the path as stored, character for character. An empty result means that the store
// couldn't be read or has no such root.
QString StillpassRunFixture::rootUUIDOf(const QString& path) const {
    auto opened = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadOnly);
    if (!opened.ok()) return {};
    auto context = store::ObjectContext::create(*opened);
    if (!context.ok()) return {};
    auto roots = (*context)->fetch(QStringLiteral("PathRoot"));
    if (!roots.ok()) return {};
    for (const store::ManagedObject* root : *roots)
        if (root->value(u"path").toString() == path) return root->value(u"uuid").toString();
    return {};
}

QByteArray StillpassRunFixture::contentsOf(const QString& path) {
    QFile file(path);
    // The marker tells a file that can't be opened from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

void StillpassRunFixture::shell(const QString& command) {
    QProcess process;
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    // A failed assertion leaves only this function; a caller that must stop too wraps the call in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(process.waitForFinished(120'000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

} // namespace vorn::test
