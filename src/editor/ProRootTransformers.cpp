/*
 * Builds a root's text with its leading icon, adding the localized " (Source)" when its
 * masterRootOwner relation is set.
 */
#include "editor/ProRootTransformers.h"

#include "app/RootDisplay.h"
#include "core/model/Root.h"
#include "core/util/LocalizedString.h"

namespace vorn::editor {

app::AttributedText rootTruncationText(const model::Root& root) {
    app::AttributedText text = app::attributedStringValueWithLeadingIcon(root, true);
    if (root.toOne(u"masterRootOwner")) text.appendText(localizedString(" (Source)"));
    return text;
}

} // namespace vorn::editor
