#include "logs/tree/FileIconLookup.h"

#include "core/util/NameBytes.h"

#include <QFile>
#include <QMimeDatabase>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <sys/stat.h>
#include <thread>

namespace vorn::logs {

namespace {

QStringList iconNamesOf(const QMimeType& type) {
    if (!type.isValid() || type.isDefault()) return {};
    return {type.iconName(), type.genericIconName()};
}

// The answers of the first path that exists. Runs on the lookup thread.
QStringList lookUpNow(const QStringList& paths) {
    for (const QString& path : paths) {
        struct stat st {};
        if (::stat(textToNameBytes(path).constData(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) return {QStringLiteral("folder")};
        const QStringList names = iconNamesOf(QMimeDatabase().mimeTypeForFile(path));
        return names.isEmpty() ? QStringList{QStringLiteral("text-x-generic")} : names;
    }
    return {};
}

struct Request {
    QStringList paths;
    QPointer<QObject> context; // read on the context's thread only
    std::function<void(const QStringList&)> answer;
};

// One thread for the life of the program. It is never joined: at exit it may be stuck on a
// hung mount, and the program must not wait for it, so it and its queue are never freed.
class LookupThread {
public:
    static LookupThread& shared() {
        static auto* thread = new LookupThread;
        return *thread;
    }

    void add(Request request) {
        {
            std::lock_guard locked(mutex_);
            pending_.push_back(std::move(request));
        }
        changed_.notify_one();
    }

private:
    // Made on the thread that asks first (the main thread), where the answers go.
    LookupThread() : home_(new QObject) {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        for (;;) {
            Request request;
            {
                std::unique_lock locked(mutex_);
                changed_.wait(locked, [this] { return !pending_.empty(); });
                request = std::move(pending_.front());
                pending_.pop_front();
            }
            const QStringList names = lookUpNow(request.paths);
            // Whether the context still lives is asked on its own thread, never here.
            QMetaObject::invokeMethod(
                home_,
                [request = std::move(request), names] {
                    if (request.context) request.answer(names);
                },
                Qt::QueuedConnection);
        }
    }

    QObject* home_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Request> pending_;
};

} // namespace

void FileIconLookup::lookUp(QStringList paths, QObject* context,
                            std::function<void(const QStringList&)> answer) {
    LookupThread::shared().add({std::move(paths), context, std::move(answer)});
}

QStringList iconNamesForFileName(const QString& name) {
    if (!name.contains(QLatin1Char('.'))) return {};
    return iconNamesOf(QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension));
}

} // namespace vorn::logs
