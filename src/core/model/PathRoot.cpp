/*
 * Opens a folder root by joining its path to the container's localFSPath, or to "/" without one,
 * and then opens the roots inside it.
 */
#include "core/model/PathRoot.h"

#include "core/codes/EventCodes.h"
#include "core/util/InternalError.h"
#include "core/util/PathComponents.h"

namespace vorn::model {

QString PathRoot::stringValue() const {
    // A top-level folder that holds roots (an image file) is shown by what it holds.
    if (!containedByRoot())
        if (const Root* contained = anyContainedRoot()) return contained->stringValue();
    return path();
}

QString PathRoot::completePath() const {
    return path();
}

bool PathRoot::open() {
    const QString relative = path();
    if (relative.isEmpty())
        return reportRunProblem(event::kBaseImproperlyConfigured, std::nullopt, withRootDetail());

    const Root* container = containedByRoot();
    QString base = container ? container->localFSPath() : QString();
    if (base.isEmpty()) base = QStringLiteral("/");
    const QString fullPath = appendingPathComponent(base, relative);

    // Opening twice without a close() between trips this, since close() is what empties
    // localFSPath.
    VORN_ASSERT(localFSPath().isEmpty(), "localFSPath was already set when we were opened!");
    setLocalFSPath(fullPath);

    // Only a root without contained roots is checked here. The path is set beforehand because
    // checkFileSystemObject() reads localFSPath, and it is cleared on failure so that the root
    // counts as closed.
    if (containedRootsArray().isEmpty()) {
        if (Status reachable = checkFileSystemObject(); !reachable) {
            setLocalFSPath(QString());
            return reportRunProblem(event::kCouldntAccessItem, reachable.error(),
                                    {{rootDetail::kPaths, fullPath}});
        }
    }
    return openChildren();
}

} // namespace vorn::model
