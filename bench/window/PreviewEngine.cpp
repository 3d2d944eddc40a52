/*
 * Sets up a folder tree with a script over it, then runs the engine program on that script and
 * drives it over the session bus up to a finished preview. PreviewTree must be made first and
 * found ok, and must outlive the PreviewEngine, which keeps a reference to it. The engine's
 * constructor only starts the process; previewReady() connects, asks for the preview and polls its
 * status. The client is there for callers only after that.
 */
#include "window/PreviewEngine.h"

#include "window/WindowWatch.h"

#include "BesideSelf.h"

#include "core/ipc/BusNames.h"
#include "core/model/RunStatus.h"
#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorn::bench {

namespace {

// An empty variable counts as unset. QTemporaryDir replaces the X's with characters that make the
// name unique.
QString benchFolder() {
    const QByteArray chosen = qgetenv("VORN_BENCH_DIR");
    return QString::fromLocal8Bit(chosen.isEmpty() ? QByteArray("/var/tmp") : chosen) +
           QStringLiteral("/vorn-window-bench-XXXXXX");
}

// Fails when the folder already exists, so it only ever fills a new one.
bool makeFiles(const std::string& folder, const char* prefix, int count) {
    if (::mkdir(folder.c_str(), 0755) != 0) return false;
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/" + prefix + std::to_string(i) + ".txt";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return true;
}

} // namespace

// Each early return leaves ok_ false, and only a successful save at the end sets it. With 3
// folders of 10 files and 100 big files, files() is 130 and items() 134, the big folder included.
PreviewTree::PreviewTree(int folders, int filesPerFolder, int bigFiles)
    : dir_(benchFolder()), folders_(folders), filesPerFolder_(filesPerFolder), bigFiles_(bigFiles) {
    if (!dir_.isValid()) return;
    const std::string a = rootPath("a").toStdString();
    if (::mkdir(a.c_str(), 0755) != 0 || ::mkdir(rootPath("b").toLocal8Bit().constData(), 0755))
        return;
    // The folders are on both roots, so that they unfold: a folder only one root holds is
    // copied whole.
    const std::string b = rootPath("b").toStdString();
    for (int f = 0; f < folders; ++f) {
        const std::string folder = "/folder-" + std::to_string(f);
        if (!makeFiles(a + folder, "file-", filesPerFolder) || ::mkdir((b + folder).c_str(), 0755))
            return;
    }
    if (!makeFiles(a + "/big", "item-", bigFiles) || ::mkdir((b + "/big").c_str(), 0755)) return;

    auto opened = store::ObjectStore::open(storePath(), model::scriptsModelWithClasses(),
                                           store::OpenMode::ReadWriteCreate);
    if (!opened) return;
    auto context = store::ObjectContext::create(opened.value());
    if (!context) return;
    store::ManagedObject* script = context.value()->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", QString::fromLatin1(kScript));
    script->setToOne(u"settings", context.value()->insert(QStringLiteral("Settings")));
    int order = 0;
    for (const char* root : {"a", "b"}) {
        store::ManagedObject* made = context.value()->insert(QStringLiteral("PathRoot"));
        made->setValue(u"path", rootPath(root));
        // Root "a" gets order 0 and root "b" order 1.
        made->setValue(u"order", order++);
        script->addToMany(u"roots", made);
    }
    ok_ = context.value()->save().ok();
}

PreviewEngine::PreviewEngine(const PreviewTree& tree) : tree_(tree) {
    const std::string engine = besideSelf("../libexec/vorn/vorn-engine");
    const std::string store = tree.storePath().toStdString();
    const std::string output = tree.outputPath().toStdString();
    // The array points into the strings above, which have to live until posix_spawn has returned.
    std::vector<char*> argv{const_cast<char*>(engine.c_str()), const_cast<char*>(store.c_str()),
                            const_cast<char*>(PreviewTree::kScript), const_cast<char*>("-i"),
                            nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened first and then duplicated to 2, so both streams share one file
    // position and don't overwrite each other.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // A pid of 0 marks an engine that didn't start; previewReady() and the destructor both stop at
    // it. That matters for kill(), where pid 0 means the caller's whole process group.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

PreviewEngine::~PreviewEngine() {
    client_.reset();
    if (pid_ <= 0) return;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGKILL);
    // Waiting for the killed child reaps it, so no zombie stays behind.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

bool PreviewEngine::previewReady() {
    if (pid_ <= 0) return false;
    const QString name = ipc::engineServiceName(pid_);
    auto client = std::make_shared<ipc::EngineClient>(ipc::BusKind::Session, name);
    // The engine owns its name once it serves; until then registering fails at once.
    if (!waitUntil([&] { return client->registerClient().ok() || ::kill(pid_, 0) != 0; }, 120'000))
        return false;
    if (!client->preparePreview().ok()) return false;
    // Timed from the answer to preparePreview() to the first final status seen. The pause of 20 ms
    // between questions bounds how finely this can measure.
    QElapsedTimer clock;
    clock.start();
    int status = 0;
    waitUntil([&] {
        const ipc::Reply<int> asked = client->runStatus();
        // A call that gets no proper answer counts as a failed run, so an engine that has gone
        // ends the wait.
        status = asked.ok() ? asked.value() : model::kRunStatusFailed;
        if (status == model::kRunStatusPreviewReady || status == model::kRunStatusFailed ||
            status == model::kRunStatusCanceled)
            return true;
        ::usleep(20'000);
        return false;
    });
    previewSeconds_ = secondsOf(clock);
    // Kept even when the preview failed or was canceled; after the earlier returns client() stays
    // null.
    client_ = std::move(client);
    return status == model::kRunStatusPreviewReady;
}

std::string PreviewEngine::output() const {
    QFile file(tree_.outputPath());
    // Just the last 600 bytes, enough for the end of an error report; empty when the file can't be
    // opened.
    return file.open(QIODevice::ReadOnly) ? file.readAll().right(600).toStdString() : "";
}

} // namespace vorn::bench
