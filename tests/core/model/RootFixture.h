#pragma once

#include "ModelFixture.h"

#include "core/model/AbstractRunLog.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/OrderedMembers.h"

#include <optional>

namespace vorn::test {

// The entries and events a root reports to its script's run.
struct LoggedEvent {
    std::optional<QString> subpath;
    quint8 action = 0;
    qint32 code = 0;
    std::optional<Error> error;
    QVariantMap details;
};

class RecordingRunLog : public model::AbstractRunLog {
public:
    void beginLogEntry(const std::optional<QString>& subpath, quint8 action,
                       const QVariantMap&) override {
        entry = {subpath, action};
    }
    void eventWithEventCode(qint32 code, const std::optional<Error>& error,
                            const QVariantMap& details) override {
        events.append({entry.first, entry.second, code, error, details});
    }
    std::pair<std::optional<QString>, quint8> entry;
    QList<LoggedEvent> events;
};

// A run script in a real store with a recording run log as its current run, which records
// the status texts its roots show.
class RootFixture : public ModelFixture {
protected:
    void SetUp() override {
        model.setClass<RecordingRunLog>(QStringLiteral("RunLog"));
        open();
        script = insert<model::RunScript>("RunScript");
        runLog = insert<RecordingRunLog>("RunLog");
        script->addToMany(u"runLogs", runLog);
        script->setCurrentRunLog(runLog);
        script->addRunStateObserver([this](model::Script& s, model::Script::RunStateKey key) {
            if (key == model::Script::RunStateKey::CurrentItemPath)
                statusTexts.append(s.currentItemPath());
        });
    }

    // A new top-level root of the script.
    template <typename T = model::Root> T* addRoot(const char* entity) {
        T* root = insert<T>(entity);
        store::ordered::append(script, u"roots", root);
        return root;
    }
    // A new root inside another.
    template <typename T = model::Root> T* addInside(model::Root* container, const char* entity) {
        T* root = insert<T>(entity);
        store::ordered::append(container, u"containedRoots", root);
        return root;
    }
    model::Root* addPathInside(model::Root* container, const QString& path) {
        model::Root* root = addInside(container, "PathRoot");
        root->setValue(u"path", path);
        return root;
    }

    QList<qint32> loggedCodes() const {
        QList<qint32> codes;
        for (const LoggedEvent& event : runLog->events)
            codes.append(event.code);
        return codes;
    }
    // The one event logged, which must be a global entry (no subpath, action 5).
    LoggedEvent onlyEvent() const {
        EXPECT_EQ(runLog->events.size(), 1);
        if (runLog->events.isEmpty()) return {};
        const LoggedEvent& event = runLog->events.first();
        EXPECT_FALSE(event.subpath.has_value());
        EXPECT_EQ(event.action, 5);
        return event;
    }

    model::RunScript* script = nullptr;
    RecordingRunLog* runLog = nullptr;
    QStringList statusTexts;
};

} // namespace vorn::test
