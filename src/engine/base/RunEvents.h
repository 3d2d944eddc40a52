#pragma once

#include <QObject>
#include <QString>

namespace vorn::engine {

// Tells the rest of the engine process that a run ended (the server relays it to every
// process as VornNT_RunCompleted). Emitted on the thread that ended the run.
class RunEvents : public QObject {
    Q_OBJECT
public:
    static RunEvents& instance();

signals:
    void runCompleted(const QString& scriptUUID, const QString& runUUID);
};

} // namespace vorn::engine
