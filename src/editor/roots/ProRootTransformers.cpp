/*
 * Joins a root's description with a localized suffix for the master root; trimming drops the
 * suffix's leading space when the description is empty.
 */
#include "editor/roots/ProRootTransformers.h"

#include "app/roots/RootDisplay.h"
#include "core/model/Root.h"
#include "core/util/LocalizedString.h"

namespace vorn::editor {

QString rootTruncationText(const model::Root& root) {
    QString text = app::descriptionText(root);
    if (root.toOne(u"masterRootOwner")) text += localizedString(" (Source)");
    return text.trimmed();
}

} // namespace vorn::editor
