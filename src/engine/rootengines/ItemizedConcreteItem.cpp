/*
 * Presents a list root as a folder whose children are the list's members, though no folder on disk
 * stands behind it. A caller reads childrenNames and then asks concreteChildNamed, which hands
 * over to the member's own engine. The calls that would change the object or ask whether it is
 * encrypted throw instead of returning an error.
 */
#include "engine/rootengines/ItemizedConcreteItem.h"

#include "core/model/ItemizedRoot.h"
#include "core/util/InternalError.h"
#include "core/util/NameBytes.h"
#include "engine/rootengines/RootEngine.h"

#include <QCollator>
#include <QFile>

#include <algorithm>

namespace vorn::engine {

model::Root* ItemizedConcreteItem::owningRoot() const {
    return root_;
}

// Members named "b", "A" and "b" come out as "A" and "b".
Result<std::vector<std::string>> ItemizedConcreteItem::childrenNames() const {
    QStringList names;
    for (const model::Root* member : root_->containedRootsArray())
        if (!names.contains(member->name())) names.append(member->name());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that differ just in case, such as "Data" and "data", keep the list's order.
    std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
    std::vector<std::string> result;
    for (const QString& name : names)
        result.push_back(textToNameBytes(name).toStdString());
    return result;
}

// The first member with that name and an engine answers, and a failure in its engine is passed on.
// No match gives a null item, not an error.
Result<std::unique_ptr<ConcreteItem>>
ItemizedConcreteItem::concreteChildNamed(std::string_view name, bool) const {
    const QString wanted = nameBytesToText(QByteArrayView(name.data(), qsizetype(name.size())));
    for (model::Root* member : root_->containedRootsArray())
        if (member->name() == wanted)
            if (RootEngine* engine = engineOf(member)) return engine->concreteItemWithError();
    return std::unique_ptr<ConcreteItem>();
}

Status ItemizedConcreteItem::copyAttributesFrom(const ConcreteItem&) {
    throw InternalErrorException("Improper use of ItemizedConcreteItem--copyAttributesFrom");
}

Status ItemizedConcreteItem::deleteObject() {
    throw InternalErrorException("Improper use of ItemizedConcreteItem--deleteWithError");
}

Result<ConcreteItem::NewFolder> ItemizedConcreteItem::createSubdirectory(std::string_view,
                                                                         const ConcreteItem&) {
    throw InternalErrorException("Improper use of ItemizedConcreteItem--createSubdirectory");
}

Result<ConcreteItem::Placed> ItemizedConcreteItem::createCItem(std::string_view, ConcreteItem&,
                                                               bool) {
    throw InternalErrorException("Improper use of ItemizedConcreteItem--createCItem");
}

bool ItemizedConcreteItem::encrypted() const {
    throw InternalErrorException("Improper use of ItemizedConcreteItem--encrypted");
}

} // namespace vorn::engine
