/*
 * Opens a server volume by its URL: a matching mounted volume is used as it is, otherwise one is
 * mounted if automounting is allowed. Either way the mount path ends in finishOpeningAt, and
 * problems are reported through reportRunProblem. The should-unmount flag tells whether this open
 * did the mounting.
 */
#include "core/model/NetworkVolumeRoot.h"

#include "core/codes/EventCodes.h"
#include "core/model/RootPassword.h"
#include "core/util/LocalizedString.h"
#include "core/volumes/NetworkMounting.h"
#include "core/volumes/ServerVolumes.h"

#include <QCoreApplication>

namespace vorn::model {

std::optional<QString> NetworkVolumeRoot::password() const {
    return storedRootPassword(*this);
}

void NetworkVolumeRoot::setPassword(const std::optional<QString>& password) {
    storeRootPassword(*this, password);
}

bool NetworkVolumeRoot::open() {
    // Cleared first, so that neither a failure nor a volume that was already mounted inherits the
    // flag from an earlier open.
    setShouldUnmountVolumeWhenDone(false);
    const QString url = urlString();
    if (url.isEmpty())
        return reportRunProblem(event::kBaseImproperlyConfigured, std::nullopt, withRootDetail());

    showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Checking whether %@ is already mounted"));
    QString mountPath;
    if (const auto mounted = volumes::findAlreadyMountedVolumeMatchingURLString(url)) {
        mountPath = mounted->mountPath;
    } else if (!useAutomount()) {
        showStatus(QString());
        return reportRunProblem(event::kVolumeNotMounted, std::nullopt, withRootDetail());
    } else {
        showVolumeStatus(QT_TRANSLATE_NOOP("Localizable", "Mounting %@"));
        // With no stored password an empty one is passed, as the mount call gets a plain string.
        auto mountedNow =
            volumes::mountNetworkVolume(url, username(), password().value_or(QString()));
        if (!mountedNow) {
            // With a user name the mount error is reported unchanged; without one its code is
            // replaced, but its description is carried over.
            Error error = mountedNow.error();
            // A server that won't take a guest says so in many ways; the user is told one.
            if (username().isEmpty())
                error = Error(errorDomain::osStatus, kUserNotAuthenticated,
                              QStringLiteral("1D71217B-85DD-49B6-A6F2-1D8DC54674AC"),
                              {{kErrorDescriptionKey, mountedNow.error().description()}});
            showStatus(QString());
            return reportRunProblem(event::kCouldntMountNetworkVolume, error,
                                    {{rootDetail::kURLString, url}});
        }
        // Taken from the result, not simply set to true: the call can succeed without having
        // mounted anything itself, and such a volume isn't ours to unmount.
        setShouldUnmountVolumeWhenDone(mountedNow->mountedNow);
        mountPath = mountedNow->mountPath;
    }

    // Covers both branches above, since a match or a successful mount may still come without a
    // path, and finishOpeningAt needs one.
    if (mountPath.isEmpty()) {
        showStatus(QString());
        return reportRunProblem(
            event::kCouldntFindNetworkVolume,
            Error(errorDomain::osStatus, 0, QStringLiteral("A7E0EF7F-9113-4EE0-9972-EA31AD132706")),
            {{rootDetail::kURLString, url}});
    }
    return finishOpeningAt(mountPath);
}

} // namespace vorn::model
