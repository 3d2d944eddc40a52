#pragma once

#include "core/model/ActionKinds.h"

#include <QUrl>

#include <optional>

namespace vorn::engine {

// Runs a program and waits for it, or opens a file, folder or URL with the user's default
// application, in the user's session.
class EngineOpenFileAction : public model::OpenFileAction {
public:
    void actWithScript(model::Script& script) override;

    // The stored text as a URL; a bare absolute path names a local file.
    static QUrl urlFromText(const QString& text);
    // The program to run and wait for: a local executable file that isn't an application
    // wrapper ("applet", "*.app", which are opened); none when the URL is to be opened instead.
    static std::optional<QString> programToRunAndWait(const QUrl& url);
};

} // namespace vorn::engine
