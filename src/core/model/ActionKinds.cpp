#include "core/model/ActionKinds.h"

#include "core/util/LocalizedString.h"

#include <QUrl>

namespace vorn::model {

namespace {
// The path a stored URL text names; a bare path stands for itself.
QString pathOfUrlText(const QString& text) {
    const QUrl url(text);
    return url.scheme().isEmpty() ? text : url.path();
}
} // namespace

QString OpenFileAction::stringValue() const {
    const QString text = url();
    if (text.isEmpty()) return localizedString("Open File/Folder: No Item Selected");
    return localizedObjectFormat("Open File/Folder: %@", {pathOfUrlText(text)});
}

QString PlaySoundAction::stringValue() const {
    const QString name = soundName();
    if (name.isEmpty()) return localizedString("Play Sound: No Sound Selected");
    return localizedObjectFormat("Play Sound: %@", {name});
}

QString PowerAction::stringValue() const {
    switch (kind()) {
    case kShutDown:
        return localizedString("Shut Down");
    case kSleep:
        return localizedString("Sleep");
    case kQuitVorn:
        return localizedString("Quit Vorn");
    default:
        return localizedString("Internal Error: Unknown Power Action");
    }
}

QString QuitSomeAppAction::stringValue() const {
    const QString name = appName();
    if (name.isEmpty()) return localizedString("Quit Application: No Application Selected");
    return localizedObjectFormat("Quit Application: %@", {name});
}

QString BounceDockIconAction::stringValue() const {
    // Named as the Add menu names it: there is no dock to bounce, the window asks for attention.
    return localizedString("Request Attention");
}

} // namespace vorn::model
