/*
 * Runs the built program as a child process and drives it over the session bus. launch has to
 * succeed first: it sets the environment that loads the hook and polls until the hook's bus name
 * appears, and act, describe and the waits then make blocking calls to that name. The waits poll
 * every 100 ms and give up early once the child has ended, so a crash is not waited out to the
 * bound.
 */
#include "WalkedProgram.h"

#include "support/Programs.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QThread>

#include <utility>

namespace vorn::test {

namespace {

constexpr const char* kHookService = "org.vorn.test.WalkHook";
// Bounds on a hang, never expectations of speed.
constexpr int kCallBound = 60000;
constexpr int kWaitBound = 180000;

} // namespace

WalkedProgram::~WalkedProgram() {
    // A walk that stopped midway leaves the program running. WalkTest declares home_ before
    // program_, so this runs while the home folder still exists.
    if (running()) {
        process_.kill();
        process_.waitForFinished(kCallBound);
    }
}

bool WalkedProgram::launch(const QString& home) {
    // Starts from the test's own environment, so the child inherits whatever is not replaced
    // below, such as the session bus address.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Each walk starts from a first launch of its own, even beside another walk in one process.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    // The hook is a Qt plugin only the tests' environment names.
    environment.insert(QStringLiteral("QT_PLUGIN_PATH"),
                       qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/tests/plugins"));
    environment.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("vornwalkhook"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(builtProgram(QStringLiteral("vorn-pro")));
    if (!process_.waitForStarted(kCallBound)) return false;
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QDeadlineTimer deadline(kWaitBound);
    while (running() && !deadline.hasExpired()) {
        // A started process has not necessarily loaded its plugins; the registered name tells that
        // the hook can be called.
        if (bus->isServiceRegistered(QLatin1String(kHookService))) return true;
        // qWait runs the event loop, through which QProcess learns that the child has ended; after
        // a plain sleep running() could stay true.
        QTest::qWait(100);
    }
    return false;
}

bool WalkedProgram::waitForEnd() {
    const QDeadlineTimer deadline(kWaitBound);
    while (running() && !deadline.hasExpired())
        QTest::qWait(100);
    // Ended by itself, and not by a crash on the way out.
    return !running() && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

QString WalkedProgram::output() {
    // readAll empties the process's buffer, so the bytes are gathered here and each call returns
    // the whole output so far. Decoding the whole also keeps a character split between two reads
    // intact.
    output_ += process_.readAll();
    return QString::fromLocal8Bit(output_);
}

namespace {

QDBusMessage callHook(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QLatin1String(kHookService), QStringLiteral("/"), QLatin1String(kHookService), method);
    call.setArguments(arguments);
    // A failed or timed out call comes back as an error message, which act turns into false and
    // describe into an empty string.
    return QDBusConnection::sessionBus().call(call, QDBus::Block, kCallBound);
}

} // namespace

bool WalkedProgram::act(const QString& method, const QVariantList& arguments) {
    const QDBusMessage reply = callHook(method, arguments);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

QString WalkedProgram::describe() {
    const QDBusMessage reply = callHook(QStringLiteral("describe"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().toString();
}

// `seen` also gets the empty text of a failed describe call. `last` is written only on failure.
bool WalkedProgram::waitUntil(const std::function<bool(const QString&)>& seen, QString* last) {
    const QDeadlineTimer deadline(kWaitBound);
    QString shown;
    while (running() && !deadline.hasExpired()) {
        shown = describe();
        if (seen(shown)) return true;
        QTest::qWait(100);
    }
    if (last) *last = shown;
    return false;
}

bool WalkedProgram::waitFor(const QStringList& texts, QString* last) {
    return waitUntil(
        [&texts](const QString& shown) {
            for (const QString& text : texts)
                if (!shown.contains(text)) return false;
            return true;
        },
        last);
}

bool WalkedProgram::screenshot(const QString& name) {
    const QString folder = qEnvironmentVariable("VORN_BUILD_DIR") + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    for (const auto& [grab, look] : {std::pair{QStringLiteral("grab"), QStringLiteral("light")},
                                     std::pair{QStringLiteral("grabDark"), QStringLiteral("dark")}}) {
        const QString path = folder + QLatin1Char('/') + name + QLatin1Char('-') + look + QStringLiteral(".png");
        if (!act(grab, {path})) return false;
        // A pane may still be sliding open: the picture is kept once two grabs a moment apart
        // agree (a blinking caret may never let them, hence the bound).
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Loaded before the second grab overwrites the same path. Twenty attempts of 250 ms
            // make about 5 seconds for each scheme, after which the last grab is kept and still
            // counts as success.
            const QImage before(path);
            QThread::msleep(250);
            if (!act(grab, {path})) return false;
            if (QImage(path) == before) break;
        }
    }
    return true;
}

} // namespace vorn::test
