/*
 * Answers root labels at once, from known volume facts or else from the paths alone, and emits
 * labelsSeen when a look reports back so that callers can ask again.
 */
#include "app/RootLabelLooks.h"

namespace vorn::app {

RootLabelLooks& RootLabelLooks::shared() {
    static RootLabelLooks* looks = new RootLabelLooks; // left to the end: a hung look may hold it
    return *looks;
}

RootLabelLooks::RootLabelLooks(Look look, QObject* parent)
    : QObject(parent),
      looks_(std::move(look), this, [this](const QStringList&) { emit labelsSeen(); }, kFreshMs) {}

RootLabelLooks::~RootLabelLooks() = default;

QStringList RootLabelLooks::labels(const model::Script* script, bool shortForm) {
    const QStringList paths = rootPathsToLabel(script);
    if (paths.isEmpty()) return {};
    // The key is the path list alone, so the short and long forms share one look.
    const std::optional<RootVolumeFacts> facts = looks_.answer(paths);
    return uniqueLabelsForPaths(paths, rootLabelFormats(shortForm),
                                facts ? *facts : rootVolumesFromPathsAlone(paths));
}

void RootLabelLooks::setLook(Look look) {
    looks_.setLook(std::move(look));
}

} // namespace vorn::app
