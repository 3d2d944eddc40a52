#pragma once

#include "core/ipc/EngineClient.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <sys/types.h>

namespace vorn::bench {

// A two-way script "Window" over two roots in a store of its own: root "a" holds `folders`
// folders of `filesPerFolder` empty files and a folder "big" of `bigFiles` empty files, root
// "b" the same folders empty, so every file is a copy. Made under VORN_BENCH_DIR (default /var/tmp).
class PreviewTree {
public:
    PreviewTree(int folders, int filesPerFolder, int bigFiles);

    QString storePath() const { return dir_.path() + QStringLiteral("/Vorn6Pro.vorndata"); }
    QString rootPath(const char* name) const { return dir_.path() + u'/' + QLatin1String(name); }
    QString outputPath() const { return dir_.path() + QStringLiteral("/engine-output.txt"); }
    int files() const { return folders_ * filesPerFolder_ + bigFiles_; }
    int items() const { return files() + folders_ + 1; }
    bool ok() const { return ok_; }

    static constexpr const char* kScript = "Window";

private:
    QTemporaryDir dir_;
    int folders_;
    int filesPerFolder_;
    int bigFiles_;
    bool ok_ = false;
};

// The real engine program started interactively on the tree's script, as the run queue starts
// it, with this process as its client; killed when this goes.
class PreviewEngine {
public:
    explicit PreviewEngine(const PreviewTree& tree);
    ~PreviewEngine();
    PreviewEngine(const PreviewEngine&) = delete;
    PreviewEngine& operator=(const PreviewEngine&) = delete;

    // Asks for the preview and waits until it is ready; false when it failed. The seconds the
    // engine took are kept.
    bool previewReady();
    double previewSeconds() const { return previewSeconds_; }
    pid_t pid() const { return pid_; }
    std::shared_ptr<const ipc::EngineClient> client() const { return client_; }
    std::string output() const;

private:
    const PreviewTree& tree_;
    pid_t pid_ = 0;
    std::shared_ptr<const ipc::EngineClient> client_;
    double previewSeconds_ = 0;
};

} // namespace vorn::bench
