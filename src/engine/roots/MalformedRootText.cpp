/*
 * Searches a root's string attributes for a NUL, then the roots it contains, depth first, and
 * describes the first one found.
 */
#include "engine/roots/MalformedRootText.h"

#include "core/model/Root.h"
#include "core/store/Entity.h"

namespace vorn::engine {

std::optional<QString> malformedRootText(const model::Root& root) {
    for (const store::Attribute* attribute : root.entity().attributes()) {
        if (attribute->type != store::AttributeType::String) continue;
        const QString text = root.value(attribute->name).toString();
        if (!text.contains(QChar(0))) continue;
        QString shown = text;
        // The NUL is written out as a visible backslash and zero, so the message itself holds none
        // and shows where it stood.
        shown.replace(QChar(0), QStringLiteral("\\0"));
        return QStringLiteral("The %1 \"%2\" of a %3 holds a NUL")
            .arg(attribute->name, shown, root.entityName());
    }
    // Each contained root searches its own contained roots in turn; the first message ends the
    // whole search.
    for (const model::Root* contained : root.toManyAs<model::Root>(u"containedRoots"))
        if (std::optional<QString> malformed = malformedRootText(*contained)) return malformed;
    return std::nullopt;
}

} // namespace vorn::engine
