#pragma once

#include "core/model/ScriptsModel.h"
#include "core/store/ManagedObject.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"

#include <QDir>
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

// The rules of a typical script: three that match no file (so every rule is asked of every
// item) and one that excludes "*.tmp".
inline void addTypicalRules(store::ObjectContext& context, store::ManagedObject& settings) {
    const auto criterion = [&](const char* entity, int rel, const char* key,
                               const QVariant& value) {
        store::ManagedObject* made = context.insert(QString::fromLatin1(entity));
        made->setValue(u"rel", rel);
        made->setValue(u"matchAll", true);
        made->setValue(QString::fromLatin1(key), value);
        return made;
    };
    const auto rule = [&](const char* name, store::ManagedObject* tree) {
        store::ManagedObject* made = context.insert(QStringLiteral("Rule"));
        made->setValue(u"name", QString::fromLatin1(name));
        made->setValue(u"enabled", true);
        made->setValue(u"action", 1); // excluded
        made->setValue(u"order", double(settings.toManyCount(u"rules")));
        made->setToOne(u"decisionTree", tree);
        settings.addToMany(u"rules", made);
    };
    store::ManagedObject* group = context.insert(QStringLiteral("ORRuleCriterion"));
    group->addToMany(u"criteria", criterion("FileNameRuleCriterion", 2 /* begins with */, "text",
                                            QStringLiteral("Thumbs")));
    group->addToMany(u"criteria", criterion("FileNameRuleCriterion", 0 /* contains */, "text",
                                            QStringLiteral("~lock")));
    rule("No caches", group);
    rule("No huge files",
         criterion("SizeRuleCriterion", 7 /* greater than */, "size", qint64(1) << 40));
    rule("No backups of backups",
         criterion("FileExtensionRuleCriterion", 4 /* is */, "text", QStringLiteral("bak")));
    rule("No temporary files",
         criterion("FileExtensionRuleCriterion", 4 /* is */, "text", QStringLiteral("tmp")));
}

// A script store holding one run script over the given folders: a backup from the first when
// `backup`, else a two-way synchronisation; with Stillpass on when `stillpass`, and with
// addTypicalRules' rules when `rules`.
inline void makeRunStore(const QString& storePath, const QString& name, const QStringList& roots,
                         bool backup, bool stillpass = false, bool rules = false) {
    auto store = store::ObjectStore::open(storePath, model::scriptsModelWithClasses(),
                                          store::OpenMode::ReadWriteCreate)
                     .value();
    auto context = store::ObjectContext::create(store).value();
    store::ManagedObject* script = context->insert(QStringLiteral("RunScript"));
    script->setValue(u"name", name);
    store::ManagedObject* settings = context->insert(QStringLiteral("Settings"));
    settings->setValue(u"useMonitorData", stillpass);
    script->setToOne(u"settings", settings);
    if (rules) addTypicalRules(*context, *settings);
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

// Many small files under `folder`: 1 to 4 KiB each, 100 to a folder. False when one can't be
// written.
inline bool makeSmallFiles(const QString& folder, int count) {
    for (int i = 0; i < count; ++i) {
        const QString subfolder = folder + QStringLiteral("/d%1").arg(i / 100);
        if (i % 100 == 0) QDir().mkpath(subfolder);
        QFile file(subfolder + QStringLiteral("/f%1.txt").arg(i));
        if (!file.open(QIODevice::WriteOnly)) return false;
        file.write(QByteArray(1024 + (i * 37) % 3072, char('a' + i % 26)));
    }
    return true;
}

// The engine of the same build (this program is in bench/run/, the engine in libexec/vorn/).
inline std::string builtEngine(const char* argv0) {
    const std::string self(argv0);
    const size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : self.substr(0, slash);
    return folder + "/../../libexec/vorn/vorn-engine";
}

// Starts the engine on the script; the child's pid. VORN_BENCH_ENGINE_WRAPPER, words split at
// spaces, goes before the engine's command (e.g. "strace -f -T -e trace=syncfs -o /tmp/x"), to
// look at a run under a tool; the times measured are then the wrapper's.
inline pid_t startEngine(const std::string& engine, const QString& storePath, const QString& name) {
    const QByteArray store = QFile::encodeName(storePath);
    const QByteArray script = name.toUtf8();
    const QList<QByteArray> wrapper = qgetenv("VORN_BENCH_ENGINE_WRAPPER").split(' ');
    std::vector<char*> arguments;
    for (const QByteArray& word : wrapper)
        if (!word.isEmpty()) arguments.push_back(const_cast<char*>(word.constData()));
    arguments.insert(arguments.end(), {const_cast<char*>(engine.c_str()),
                                       const_cast<char*>(store.constData()),
                                       const_cast<char*>(script.constData()), nullptr});
    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments.front(), nullptr, nullptr, arguments.data(), environ) != 0)
        throw std::runtime_error(std::string("can't start ") + arguments.front());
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
