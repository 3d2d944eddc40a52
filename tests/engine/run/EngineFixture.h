#pragma once

#include "core/model/ModelFixture.h"
#include "core/model/RunStatus.h"
#include "core/model/Settings.h"
#include "engine/actions/EngineActionClasses.h"
#include "engine/run/EngineBatchScript.h"
#include "engine/run/EngineRunScript.h"
#include "engine/runlog/RunLogWriting.h"

namespace vorn::test {

// A real store opened with the engine's classes, the way the engine opens it.
class EngineFixture : public ModelFixture {
protected:
    void SetUp() override {
        setEngineClasses();
        engine::setEngineActionClasses(model);
        open();
        context->setMergePolicy(store::MergePolicy::ObjectTrumps);
        context->setStalenessInterval(0.001);
    }

    // A test may register a subclass of a kind (a script whose scan gives a fixed tree).
    virtual void setEngineClasses() {
        model.setClass<engine::EngineRunScript>(QStringLiteral("RunScript"));
        model.setClass<engine::EngineBatchScript>(QStringLiteral("BatchScript"));
        model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
    }

    engine::EngineRunScript* newRunScript(const QString& name = QStringLiteral("Photos")) {
        auto* script = insert<engine::EngineRunScript>("RunScript");
        script->setName(name);
        script->setToOne(u"settings", insert("Settings"));
        return script;
    }

    // Every status the script passes through, in order.
    void recordStatuses(model::Script& script) {
        auto statuses = std::make_shared<QList<int>>();
        recorded = statuses;
        script.addRunStateObserver([statuses](model::Script& s, model::Script::RunStateKey key) {
            if (key == model::Script::RunStateKey::RunStatus) statuses->append(s.runStatus());
        });
    }
    QList<int> statuses() const { return recorded ? *recorded : QList<int>{}; }

    // A started run record made the script's current one, as the run control makes it.
    engine::RunLogWriting* startRunRecord(model::Script& script) {
        auto* record = insert<engine::RunLogWriting>("RunLog");
        record->setStartTime(QDateTime::currentDateTime());
        script.addToMany(u"runLogs", record);
        script.setCurrentRunLog(record);
        EXPECT_TRUE(record->openLogFileAndWriteHeader());
        EXPECT_EQ(record->logDetailsDictionary(QVariantMap()), 4u);
        return record;
    }

    std::shared_ptr<QList<int>> recorded;
};

} // namespace vorn::test
