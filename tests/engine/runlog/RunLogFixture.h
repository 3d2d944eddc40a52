#pragma once

#include "RunLogFiles.h"

#include "core/model/ModelFixture.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "engine/runlog/RunLogWriting.h"

namespace vorn::test {

// A script store whose run records are the engine's writers, a run script with settings, and
// a record of a run of it, started the way the engine starts one.
class RunLogFixture : public ModelFixture {
protected:
    void SetUp() override {
        model.setClass<engine::RunLogWriting>(QStringLiteral("RunLog"));
        open();
        script = insert<model::RunScript>("RunScript");
        settings = insert<model::Settings>("Settings");
        script->setToOne(u"settings", settings);
        log = newRun();
    }

    engine::RunLogWriting* newRun() {
        auto* run = insert<engine::RunLogWriting>("RunLog");
        run->setToOne(u"parentScript", script);
        EXPECT_TRUE(run->openLogFileAndWriteHeader());
        EXPECT_EQ(run->logDetailsDictionary(QVariantMap()), 4u);
        return run;
    }

    QString logPath() { return log->logFilePath().value(); }
    QString detailsPath() { return log->detailsFilePath().value(); }

    // The entries written so far, read back as a reader would.
    std::vector<LoggedEntry> entries() {
        const std::optional<std::vector<LoggedEntry>> parsed = parseRunLog(fileBytes(logPath()));
        EXPECT_TRUE(parsed.has_value()) << "the run-log file doesn't read back";
        return parsed.value_or(std::vector<LoggedEntry>());
    }

    PlistPtr details(std::uint64_t offset) {
        return detailsRecordAt(fileBytes(detailsPath()), offset);
    }

    model::RunScript* script = nullptr;
    model::Settings* settings = nullptr;
    engine::RunLogWriting* log = nullptr;
};

} // namespace vorn::test
