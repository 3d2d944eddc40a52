#pragma once

#include "engine/items/ConcreteItem.h"

namespace vorn::model {
class ItemizedRoot;
}

namespace vorn::engine {

// The placeholder object of a list root: its children are the list's members, each the
// object of that member. It has no object of its own: it can't be changed or examined, and
// trying is a programming error.
class ItemizedConcreteItem : public ConcreteItem {
public:
    explicit ItemizedConcreteItem(model::ItemizedRoot& root) : root_(&root) {}

    QString path() const override { return {}; }
    const fs::ItemAttributes* attributes() const override { return nullptr; }
    model::Root* owningRoot() const override;
    // The members' names, each once, sorted ignoring case.
    Result<std::vector<std::string>> childrenNames() const override;
    // The object of the member of that name, or null.
    Result<std::unique_ptr<ConcreteItem>> concreteChildNamed(std::string_view name,
                                                             bool resolvingLinks) const override;

    Status copyAttributesFrom(const ConcreteItem& other) override;
    Status deleteObject() override;
    Result<NewFolder> createSubdirectory(std::string_view name,
                                         const ConcreteItem& source) override;
    Result<Placed> createCItem(std::string_view name, ConcreteItem& source, bool isMove) override;
    bool encrypted() const override;

private:
    model::ItemizedRoot* root_;
};

} // namespace vorn::engine
