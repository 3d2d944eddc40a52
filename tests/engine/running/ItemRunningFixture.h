#pragma once

#include "engine/items/ItemTestScript.h"
#include "engine/runlog/RunLogFixture.h"

#include "core/catalog/CatalogNode.h"
#include "core/model/RuleMatching.h"
#include "engine/copier/NamePlacement.h"
#include "engine/items/ConcreteItem.h"
#include "engine/items/Item.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/ObjectPlacement.h"
#include "engine/roots/ReplaceIntents.h"
#include "engine/run/RunScriptItemContext.h"
#include "engine/running/ItemRunContext.h"
#include "engine/running/ItemRunning.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace vorn::test {

// Roots root0, root1... and an archive folder in a temporary folder, held open as a run holds
// them, a tree built by hand over what they hold, and a real run-log writer: the test is the
// run the items belong to. A new folder is filled by a small scan of its own that copies every
// child from the given root.
class ItemRunningFixture : public RunLogFixture, public engine::ItemRunContext {
protected:
    void SetUp() override {
        RunLogFixture::SetUp();
        RunLogFixture::script->setCurrentRunLog(log);
        engine::placementSwitches() = {};
        copier::renameWays() = {};
        engine::setReplaceIntentFolder(dir.filePath(QStringLiteral("Intents")));
    }
    void TearDown() override {
        engine::placementSwitches() = {};
        copier::renameWays() = {};
        engine::setReplaceIntentFolder(QString());
    }

    // Starts over with empty roots and a new run record: for tables of cases.
    void freshRun(int rootCount) {
        top.reset();
        roots.clear();
        for (int root = 0; root < rootCount; ++root)
            QDir(dir.filePath(rootName(root))).removeRecursively();
        QDir(dir.filePath(QStringLiteral("archive"))).removeRecursively();
        log = newRun();
        RunLogFixture::script->setCurrentRunLog(log);
        makeRoots(rootCount);
    }

    void makeRoots(int count) {
        treeScript = std::make_unique<ItemTestScript>(quint16(count));
        top = std::move(engine::Item::makeTop(*treeScript)).value();
        for (int i = 0; i < count; ++i) {
            dir.makeFolder(rootName(i));
            roots.push_back(openRoot(rootName(i)));
            top->setConcreteItem(i, engine::ConcreteItem::make(*roots.back(), {}).value());
        }
        dir.makeFolder(QStringLiteral("archive"));
        archiveRoot = openRoot(QStringLiteral("archive"));
        top->setAction(int32_t(engine::ItemAction::Directory), 0);
        top->setMasterCopyIdx(0);
    }

    static QString rootName(int root) { return QStringLiteral("root%1").arg(root); }
    QString pathOn(int root, const QString& subpath) const {
        return dir.filePath(rootName(root) + u'/' + subpath);
    }
    void write(int root, const QString& subpath, const QByteArray& contents) const {
        dir.writeFile(rootName(root) + u'/' + subpath, contents);
    }
    QByteArray contents(const QString& path) const {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QStringList names(const QString& path) const {
        return QDir(path).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

    // A child item with whatever each root holds under its name, its action and winning root.
    engine::Item& add(engine::Item& parent, const QString& name, engine::ItemAction action,
                      int master = 0) {
        engine::Item& child = parent.addChild(name);
        const QByteArray relative = child.nativeSubpath();
        for (int i = 0; i < child.numRoots(); ++i) {
            struct stat st;
            if (lstat(QFile::encodeName(pathOn(i, child.subpath())).constData(), &st) != 0)
                continue;
            child.setConcreteItem(
                i, engine::ConcreteItem::make(*roots[size_t(i)], relative.toStdString()).value());
        }
        child.setAction(int32_t(action), 0);
        child.setMasterCopyIdx(uint8_t(master));
        child.setNeedsToRun(true);
        return child;
    }

    // The scan is over: anything changed from now on is newer than what it saw. (Kernel times
    // move in clock ticks, so the scan's moment waits for the next one.)
    void scanDone() {
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        started = engine::coarseNow();
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }

    bool run(engine::Item& item) {
        engine::ItemRunning running(*this);
        runner = &running;
        const bool ok = running.runItemAndSubtree(item);
        triedWriting = running.triedWriting();
        runner = nullptr;
        log->endLogEntry();
        return ok;
    }

    // The date the catalog keeps for an item (the items themselves are let go once run).
    QDateTime catalogDate(const QString& subpath) {
        CatalogNode* node = &treeScript->rootCatalogNode();
        for (const QString& name : subpath.split(u'/'))
            node = &node->childWithName(name);
        return node->modDate();
    }

    // The events of each item entry (and of global ones, under "<run>").
    QMap<QString, QList<int>> eventsByItem() {
        QMap<QString, QList<int>> byItem;
        for (const LoggedEntry& entry : entries()) {
            QList<int>& codes = byItem[entry.item.value_or(QStringLiteral("<run>"))];
            for (const LoggedEvent& event : entry.events)
                codes.append(event.code);
        }
        return byItem;
    }
    std::optional<int> entryActionOf(const QString& subpath) {
        for (const LoggedEntry& entry : entries())
            if (entry.item == subpath) return entry.action;
        return std::nullopt;
    }

    // What a run gives the items.
    model::Script& script() override { return *RunLogFixture::script; }
    bool rootsStillExist() override { return rootsThere; }
    void fatalError() override { RunLogFixture::script->setHadFatalError(true); }
    model::RuleMatching& ruleMatching() override { return matching; }
    Result<std::unique_ptr<engine::ConcreteItem>> archiveSubfolder(const QByteArray& subpath,
                                                                   int) override {
        ++archiveRequests;
        Result<std::unique_ptr<engine::ConcreteItem>> folder =
            engine::ConcreteItem::make(*archiveRoot, {});
        for (const QByteArray& name : subpath.split('/')) {
            if (!folder || name.isEmpty()) continue;
            auto child = (*folder)->concreteChildNamed(name.toStdString(), false);
            if (!child) return child.error();
            if (*child) {
                folder = std::move(*child);
                continue;
            }
            auto made = (*folder)->createSubdirectory(name.toStdString(), **folder);
            if (!made) return made.error();
            folder = std::move(made->item);
        }
        return folder;
    }
    bool scanChildrenAndRun(engine::Item& folder, int source, bool) override {
        // As the scan does, the folder is held open on every root while its children run.
        for (int root = 0; root < folder.numRoots(); ++root)
            if (engine::ConcreteItem* object = folder.concreteItem(root)) (void)object->holdOpen();
        bool ok = true;
        const auto names = folder.concreteItem(source)->childrenNames().value();
        for (const std::string& name : names) {
            engine::Item& child = add(folder, QFile::decodeName(QByteArray::fromStdString(name)),
                                      engine::ItemAction::Copy, source);
            if (afterScanOf) afterScanOf(child);
            if (!(ok = runner->runItemAndSubtree(child))) break;
        }
        for (int root = 0; root < folder.numRoots(); ++root)
            if (engine::ConcreteItem* object = folder.concreteItem(root)) object->releaseHold();
        return ok;
    }
    fs::FileTime scanStarted() const override { return started; }

    std::unique_ptr<engine::ConcreteRoot> openRoot(const QString& relative) {
        auto root = std::make_unique<engine::ConcreteRoot>();
        const Status opened = root->open(QFile::encodeName(dir.filePath(relative)).toStdString());
        EXPECT_TRUE(opened.ok()) << opened.error().toString().toStdString();
        return root;
    }

    std::unique_ptr<ItemTestScript> treeScript;
    std::unique_ptr<engine::Item> top;
    std::vector<std::unique_ptr<engine::ConcreteRoot>> roots;
    std::unique_ptr<engine::ConcreteRoot> archiveRoot;
    model::RuleMatching matching;
    fs::FileTime started;
    bool rootsThere = true;
    int archiveRequests = 0;
    engine::ItemRunning* runner = nullptr;
    bool triedWriting = false; // what the last run() answered
    // Called for each child of a folder being filled between its scan and its run.
    std::function<void(engine::Item&)> afterScanOf;
};

} // namespace vorn::test
