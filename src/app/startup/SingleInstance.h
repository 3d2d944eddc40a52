#pragma once

#include "core/util/Result.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace vorn::ipc {
class VendedService;
}

namespace vorn::app {

// One running application per session: the first owns the application's name on the session
// bus, and a later start hands its link (or a request to come forward) to it and ends.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.vorn.VornPro")
public:
    // Takes the name. Fails with the IPC error kNameTaken when another instance owns it.
    static Result<std::unique_ptr<SingleInstance>> claim();
    // Asks the instance that owns the name to open the link or file among the arguments, or to
    // come forward when there is none, and waits for its answer.
    static Status handOver(const QStringList& arguments);
    // The first argument that is a link ("vornpro:...", "file:...") or an absolute path (as
    // its file link), if any.
    static std::optional<QUrl> urlArgument(const QStringList& arguments);

    ~SingleInstance() override;

public slots:
    Q_SCRIPTABLE void activate();
    Q_SCRIPTABLE void openURL(const QString& url);

signals:
    void activationRequested();
    void urlReceived(const QUrl& url);

private:
    SingleInstance() = default;
    std::unique_ptr<ipc::VendedService> service_;
};

} // namespace vorn::app
