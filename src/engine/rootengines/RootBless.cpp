/*
 * Hides the system's own items at the top of a volume and, where the outside program is installed,
 * has it make the volume bootable. blessForBooting fetches the top item, hides the listed names,
 * runs the program and hides dev last. A failure to hide is logged and passed over, while a
 * missing top item or a failed run ends the work with an error.
 */
#include "engine/rootengines/RootEngine.h"

#include "core/model/Root.h"
#include "core/util/Log.h"
#include "core/util/ToolRunner.h"
#include "core/volumes/VolumeNames.h"
#include "engine/items/ConcreteItem.h"

#include <QFileInfo>

#include <array>

namespace vorn::engine {

namespace {
const QString kBlessLoc = QStringLiteral("B083A4B4-E202-493D-9B8C-BAF73A3B290B");
// The outside program that makes a volume bootable, when one is installed for it.
const QString kBlessTool = QStringLiteral("vorn-bless");

constexpr std::array<const char*, 14> kSystemItems = {
    "Desktop DB",  "Desktop DF", "Network", "Volumes", "automount", "bin", "cores",
    "mach_kernel", "private",    "sbin",    "usr",     "var",       "etc", "tmp"};

// A name that is missing, has no attributes or is already invisible is left alone, so repeating
// the work writes nothing for it.
void hide(ConcreteItem& top, const char* name) {
    Result<std::unique_ptr<ConcreteItem>> child = top.concreteChildNamed(name, false);
    if (!child || !*child) return;
    const fs::ItemAttributes* attributes = (*child)->attributes();
    if (!attributes || !attributes->visible()) return;
    fs::ItemAttributes hidden = *attributes;
    hidden.setVisible(false);
    if (Status written = (*child)->applyAttributes(hidden); !written)
        logMessage(written.error().toString());
}
} // namespace

Status RootEngine::blessForBooting() {
    Result<std::unique_ptr<ConcreteItem>> top = concreteItemWithError();
    if (!top) return top.error();
    if (!*top) return Error::posix(ENOENT, kBlessLoc);
    for (const char* name : kSystemItems)
        hide(**top, name);

    const QString path = (*top)->path();
    // For the running system's root the work ends here: the program isn't run and dev isn't
    // touched.
    if (path == QStringLiteral("/")) return {};
    // Vorn makes no volume bootable by itself: only a program installed for it does that.
    const QString program = ToolRunner::programPath(kBlessTool);
    if (!program.isEmpty() && QFileInfo(program).isExecutable()) {
        QStringList arguments{QStringLiteral("-folder"),
                              path + QStringLiteral("/System/Library/CoreServices")};
        // A volume without a name is passed without --label instead of with an empty one.
        if (const QString label = volumes::volumeNameForMountPath(path); !label.isEmpty())
            arguments << QStringLiteral("--label") << label;
        Result<ToolResult> ran = ToolRunner::run(kBlessTool, arguments);
        if (!ran)
            return Error::vorn(42, kBlessLoc)
                .with(QStringLiteral("exception"), ran.error().description());
    }
    hide(**top, "dev");
    return {};
}

} // namespace vorn::engine
