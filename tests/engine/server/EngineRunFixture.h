#pragma once

#include "EngineProcessFixture.h"

#include "../runlog/RunLogFiles.h"
#include "core/ipc/EngineClient.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/RunStatus.h"
#include "support/TempDir.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorn::test {

// Scripts over folders of a temporary tree, run to their end by the real engine.
class EngineRunFixture : public EngineProcessFixture {
protected:
    static constexpr int kResultOk = 0;
    static constexpr int kResultFailed = 1;

    QString folder(const QString& relative) {
        EXPECT_TRUE(QDir(data.path()).mkpath(relative));
        return data.filePath(relative);
    }

    store::ManagedObject* addRoot(store::ManagedObject* script, const QString& path,
                                  const char* entity = "PathRoot") {
        store::ManagedObject* root = insert(entity);
        if (!path.isEmpty()) root->setValue(u"path", path);
        root->setValue(u"order", script->toMany(u"roots").size());
        script->addToMany(u"roots", root);
        save();
        return root;
    }

    // A backup of source onto destination.
    store::ManagedObject* addBackup(const QString& name, const QString& source,
                                    const QString& destination) {
        store::ManagedObject* script = addRunScript(name);
        store::ManagedObject* master = addRoot(script, source);
        addRoot(script, destination);
        script->setToOne(u"masterRoot", master);
        save();
        return script;
    }

    void setSetting(store::ManagedObject* script, QStringView key, const QVariant& value) {
        script->toOne(u"settings")->setValue(key, value);
        save();
    }

    // Runs the script to its end; the result of its last run record.
    int runToEnd(const QString& name) {
        startEngine({storePath, name});
        EXPECT_EQ(waitForEngineExit(), 0) << engineOutput().toStdString();
        const QList<QVariantMap> records = runRecords();
        EXPECT_FALSE(records.isEmpty());
        if (records.isEmpty()) return -1;
        lastRunUUID = records.last().value(QStringLiteral("uuid")).toString();
        return records.last().value(QStringLiteral("result")).toInt();
    }

    // An interactive engine on the script with this test as its client and a preview ready.
    std::optional<ipc::EngineClient> readyPreview(const QString& script) {
        startEngine({storePath, script, QStringLiteral("-i")});
        const QString name = waitForEngineStarted();
        EXPECT_FALSE(name.isEmpty()) << engineOutput().toStdString();
        if (name.isEmpty()) return std::nullopt;
        ipc::EngineClient client = ipc::EngineClient::forService(name);
        EXPECT_TRUE(client.registerClient().ok());
        EXPECT_TRUE(client.preparePreview().ok());
        if (waitForStatus(client, {model::kRunStatusPreviewReady}) != model::kRunStatusPreviewReady)
            return std::nullopt;
        return client;
    }
    // Runs the ready preview to its end; the result of the run record.
    int runPreview(const ipc::EngineClient& client) {
        EXPECT_TRUE(client.run().ok());
        EXPECT_EQ(waitForStatus(client, {model::kRunStatusCanceled, model::kRunStatusFailed,
                                         model::kRunStatusCompleted}),
                  model::kRunStatusCompleted)
            << engineOutput().toStdString();
        // The engine tells its end before it has saved the record: read until the save is there.
        QList<QVariantMap> records;
        (void)QTest::qWaitFor(
            [&] {
                records = runRecords();
                return !records.isEmpty() &&
                       records.last().value(QStringLiteral("result")).toInt() !=
                           model::kRunResultInProgress;
            },
            kWaitMs);
        if (records.isEmpty()) return -1;
        lastRunUUID = records.last().value(QStringLiteral("uuid")).toString();
        return records.last().value(QStringLiteral("result")).toInt();
    }

    QString lastRunLogPath() const { return dir.filePath(QStringLiteral("Runs/") + lastRunUUID); }
    // The entries of the last run, as a reader of the run-log file gets them.
    std::vector<LoggedEntry> lastEntries() const {
        const std::optional<std::vector<LoggedEntry>> entries =
            parseRunLog(fileBytes(lastRunLogPath()));
        EXPECT_TRUE(entries.has_value()) << "the run-log file doesn't read back";
        return entries.value_or(std::vector<LoggedEntry>());
    }

    TempDir data;
    QString lastRunUUID;
};

} // namespace vorn::test
