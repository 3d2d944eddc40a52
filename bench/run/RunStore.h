#pragma once

#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>
#include <signal.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace vorn::bench {

// A script store holding one run script over the given folders: a backup from the first when
// `backup`, else a two-way synchronisation; with Stillpass on when `stillpass`.
inline void makeRunStore(const QString& storePath, const QString& name, const QStringList& roots,
                         bool backup, bool stillpass = false) {
    auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate)
                     .value();
    auto context = store::ObjectContext::create(store).value();
    store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", name);
    store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"useMonitorData", stillpass);
    script->setToOne(u"settings", settings);
    for (qsizetype i = 0; i < roots.size(); ++i) {
        store::ManagedObject* root = context->insert(QStringLiteral("PathRoot"));
        root->setValue(u"path", roots.at(i));
        root->setValue(u"order", int(i));
        script->addToMany(u"roots", root);
        if (backup && i == 0) script->setToOne(u"masterRoot", root);
    }
    if (const Status saved = context->save(); !saved)
        throw std::runtime_error(saved.error().toString().toStdString());
}

// The engine of the same build (this program is in bench/run/, the engine in libexec/vorn/).
inline std::string builtEngine(const char* argv0) {
    const std::string self(argv0);
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/../../libexec/vorn/vorn-engine";
}

// Starts the engine on the script; the child's pid.
inline pid_t startEngine(const std::string& engine, const QString& storePath, const QString& name) {
    const QByteArray store = QFile::encodeName(storePath);
    const QByteArray script = name.toUtf8();
    std::vector<char*> arguments{const_cast<char*>(engine.c_str()),
                                 const_cast<char*>(store.constData()),
                                 const_cast<char*>(script.constData()), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, engine.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        throw std::runtime_error("can't start " + engine);
    return pid;
}

// Waits for the child; its exit status, or -signal when a signal ended it.
inline int waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

} // namespace vorn::bench
