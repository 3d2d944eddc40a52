#pragma once

#include "core/model/RuleFixture.h"
#include "engine/items/ItemTestScript.h"
#include "engine/runlog/RunLogFixture.h"

#include "engine/items/Item.h"

#include <QFileInfo>

#include <memory>
#include <vector>

namespace vorn::test {

// Rules in a script's settings with a real run log, and a scan tree over real roots root0,
// root1... of a temporary folder: each item's concrete items hold the attributes of the real
// objects.
class ItemRulesFixture : public RuleFixtureOn<RunLogFixture> {
protected:
    void makeRoots(int count) {
        roots_ = count;
        script_ = std::make_unique<ItemTestScript>(quint16(count));
        top_ = std::move(engine::Item::makeTop(*script_)).value();
        for (int i = 0; i < count; ++i)
            dir.makeFolder(QStringLiteral("root%1").arg(i));
    }

    QString pathOn(int root, const QString& subpath) const {
        return dir.filePath(QStringLiteral("root%1/").arg(root) + subpath);
    }

    // A child of the top item whose objects are whatever each root holds under its name.
    engine::Item& item(const QString& name) {
        engine::Item& child = top_->addChild(name);
        for (int i = 0; i < roots_; ++i) {
            const QString path = pathOn(i, name);
            if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
                child.setConcreteItem(i, std::make_unique<PresentItem>(capture(path)));
        }
        return child;
    }

    // Adds action rules (or archive rules) to the settings, in order.
    void addRule(model::Rule* made, bool archive = false) {
        const QStringView key = archive ? u"archiveRules" : u"rules";
        made->setValue(u"order", settings->toManyCount(key));
        settings->addToMany(key, made);
    }

    engine::Item& top() { return *top_; }

private:
    int roots_ = 0;
    std::unique_ptr<ItemTestScript> script_;
    std::unique_ptr<engine::Item> top_;
};

} // namespace vorn::test
