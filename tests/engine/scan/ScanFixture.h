#pragma once

#include "../run/EngineFixture.h"

#include "core/model/Root.h"
#include "engine/base/EngineProcess.h"
#include "engine/items/Item.h"
#include "engine/rootengines/EngineRoots.h"

#include <QDir>
#include <QFile>

#include <string_view>

namespace vorn::test {

// A run script over real folders of a temporary folder, previewed in this process, so that a test
// can look at every item's reason and details and at what the scanner kept for the run.
class ScanFixture : public EngineFixture {
protected:
    void setEngineClasses() override {
        EngineFixture::setEngineClasses();
        engine::registerEngineRootClasses(model);
    }
    void TearDown() override { engine::engineProcess().interactive = false; }

    // The script over folders root0, root1... (made when missing), in that order.
    engine::EngineRunScript* scriptWithRoots(int count) {
        QStringList folders;
        for (int i = 0; i < count; ++i) {
            const QString folder = QStringLiteral("root%1").arg(i);
            dir.makeFolder(folder);
            folders << dir.filePath(folder);
        }
        return scriptOverFolders(folders);
    }
    engine::EngineRunScript* scriptOverFolders(const QStringList& folders) {
        script = newRunScript();
        for (int i = 0; i < folders.size(); ++i) {
            auto* root = insert<model::Root>("PathRoot");
            root->setValue(u"path", folders.at(i));
            root->setValue(u"order", i);
            script->addToMany(u"roots", root);
        }
        save();
        return script;
    }
    model::Settings& settings() { return *script->settings(); }

    // Previews the script; the top of its tree, or null when the preview didn't become ready.
    engine::Item* preview() {
        save();
        script->preparePreviewWithInRun(false);
        EXPECT_EQ(script->runStatus(), model::kRunStatusPreviewReady);
        return script->previewRoot();
    }

    // The item at a path of the tree ("A/b"), or null.
    engine::Item* item(const QString& path) const {
        engine::Item* found = script->previewRoot();
        for (const QString& name : path.split(u'/')) {
            engine::Item* next = nullptr;
            for (const auto& child : found->children())
                if (child->displayName() == name) next = child.get();
            if (!next) return nullptr;
            found = next;
        }
        return found;
    }
    // Every path below the top, depth first in the tree's order.
    QStringList paths() const {
        QStringList all;
        gather(*script->previewRoot(), QString(), all);
        return all;
    }

    QString file(const QString& relative, const QByteArray& contents = "x",
                 const QDateTime& modified = kNoon()) const {
        const QString path = dir.writeFile(relative, contents);
        QFile written(path);
        EXPECT_TRUE(written.open(QIODevice::ReadWrite));
        EXPECT_TRUE(written.setFileTime(modified, QFileDevice::FileModificationTime));
        return path;
    }
    static QDateTime kNoon() { return QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC); }

    engine::EngineRunScript* script = nullptr;

private:
    static void gather(const engine::Item& item, const QString& prefix, QStringList& all) {
        for (const auto& child : item.children()) {
            all << prefix + child->displayName();
            gather(*child, prefix + child->displayName() + u'/', all);
        }
    }
};

} // namespace vorn::test
