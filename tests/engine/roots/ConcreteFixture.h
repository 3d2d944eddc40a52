#pragma once

#include "engine/copier/NamePlacement.h"
#include "engine/items/ConcreteItem.h"
#include "engine/roots/ConcreteRoot.h"
#include "engine/roots/ObjectPlacement.h"
#include "engine/roots/ReplaceIntents.h"

#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <sys/mount.h>

namespace vorn::test {

// A small tmpfs mounted on a folder while it lives (root only): another file system inside a
// tree. Detached at the end even while something still holds it open.
class ScopedTmpfs {
public:
    explicit ScopedTmpfs(const QString& folder) : path_(QFile::encodeName(folder)) {
        mounted_ = mount("vorn-test", path_.constData(), "tmpfs", 0, "size=1m") == 0;
    }
    ~ScopedTmpfs() {
        if (mounted_) umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// Two roots ("src" and "dst") in a temporary folder, each held open as a run holds it, and a
// folder of replace records of their own. Every test starts with the placement switches off.
class ConcreteFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::placementSwitches() = {};
        copier::renameWays() = {};
        engine::setReplaceIntentFolder(dir.filePath(QStringLiteral("Intents")));
        dir.makeFolder(QStringLiteral("src"));
        dir.makeFolder(QStringLiteral("dst"));
        openRoot(source, QStringLiteral("src"));
        openRoot(destination, QStringLiteral("dst"));
    }
    void TearDown() override {
        engine::placementSwitches() = {};
        copier::renameWays() = {};
        engine::setReplaceIntentFolder(QString());
    }

    void openRoot(engine::ConcreteRoot& root, const QString& relative) {
        const Status opened = root.open(QFile::encodeName(dir.filePath(relative)).toStdString());
        ASSERT_TRUE(opened.ok()) << opened.error().toString().toStdString();
    }

    // The object at a path relative to the root; the test ends when it can't be made.
    std::unique_ptr<engine::ConcreteItem> item(engine::ConcreteRoot& root,
                                               const std::string& relative = {}) {
        auto made = engine::ConcreteItem::make(root, relative);
        EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error().toString().toStdString());
        return made.ok() ? std::move(made).value() : nullptr;
    }

    QByteArray contents(const QString& relative) const {
        QFile file(dir.filePath(relative));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QStringList names(const QString& relative) const {
        return QDir(dir.filePath(relative))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    QStringList intentRecords() const { return names(QStringLiteral("Intents")); }

    TempDir dir;
    engine::ConcreteRoot source;
    engine::ConcreteRoot destination;
};

} // namespace vorn::test
