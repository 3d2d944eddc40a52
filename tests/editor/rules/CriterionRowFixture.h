#pragma once

#include "core/model/ModelFixture.h"
#include "core/model/RuleCriterion.h"
#include "editor/rules/CriterionView.h"

#include <QComboBox>
#include <QVariantMap>

#include <memory>

namespace vorn::test {

// Chooses the menu item with the tag as the user does.
inline void choose(QComboBox* menu, int tag) {
    const int index = menu->findData(tag);
    ASSERT_GE(index, 0) << "no item with tag " << tag;
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

// Criterion rows over a real store: criteria are made in its context, rows are shown in a
// window of their own under the offscreen platform.
class CriterionRowFixture : public ModelFixture {
protected:
    // A criterion of the entity with the given keys.
    model::RuleCriterion* criterion(const char* entity, const QVariantMap& keys = {}) {
        auto* made = insert<model::RuleCriterion>(entity);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            made->setValue(it.key(), it.value());
        return made;
    }
    // A row showing the criterion (blank for nullptr).
    editor::CriterionView& row(const model::RuleCriterion* shown = nullptr) {
        rows.push_back(shown ? std::make_unique<editor::CriterionView>(nullptr, *shown)
                             : std::make_unique<editor::CriterionView>(nullptr));
        rows.back()->show();
        return *rows.back();
    }
    std::vector<std::unique_ptr<editor::CriterionView>> rows;
};

} // namespace vorn::test
