#pragma once

#include "app/base/CommandValidation.h"
#include "app/panes/LogPane.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vorn::app {

namespace toolbarItem {
inline const QString kShowSuccess = QStringLiteral("Show Success Item Identifier");
inline const QString kFullyExpand = QStringLiteral("Fully Expand Item Identifier");
inline const QString kShowDoNothing = QStringLiteral("Show Do-Nothing Item Identifier");
inline const QString kSearch = QStringLiteral("Search Item Identifier");
inline const QString kFilter = QStringLiteral("Filter Item Identifier");
inline const QString kAction = QStringLiteral("Action Item Identifier");
// The spacers, which every toolbar knows.
inline const QString kSeparator = QStringLiteral("Separator Item Identifier");
inline const QString kSpace = QStringLiteral("Space Item Identifier");
inline const QString kFlexibleSpace = QStringLiteral("Flexible Space Item Identifier");
// Where a palette would be opened from; a toolbar that is customised from its context menu has
// no such item.
inline const QString kCustomize = QStringLiteral("Customize Item Identifier");
} // namespace toolbarItem

// One item the main toolbar can hold: its texts, its image, and who carries it out: a command
// of the application, or the log with one of its filter items. Search, Filter and Action are
// controls; the others are buttons.
struct ToolbarItemDefinition {
    QString identifier;
    const char* label;
    const char* paletteLabel;
    const char* toolTip;
    const char* image; // empty for the controls
    std::optional<Command> command;
    std::optional<LogPane::FilterItem> logItem;

    bool isControl() const { return !command && *image == '\0'; }
};

// The item of an identifier; nullptr for a spacer or an identifier the toolbar doesn't know.
const ToolbarItemDefinition* toolbarItemDefinition(const QString& identifier);
bool isToolbarSpacer(const QString& identifier);

// The first arrangement of the toolbar, and what the user may put in it, in order.
QStringList defaultToolbarItemIdentifiers();
QStringList allowedToolbarItemIdentifiers();

} // namespace vorn::app
