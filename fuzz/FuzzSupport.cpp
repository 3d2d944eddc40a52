/*
 * Prepares the process the harnesses run in and puts their inputs on disk. The setup and the
 * scratch folder are function-local statics, made on first use; the setup asks for the folder
 * itself, so either may be called first.
 */
#include "FuzzSupport.h"

#include "core/util/Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <syslog.h>

namespace vorn::fuzz {

namespace {

void dropMessage(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Scratch {
    QString path;
    Scratch() {
        // mkdtemp writes the final name over the X's in this buffer, so the path is read from it
        // afterwards.
        QByteArray pattern = QByteArrayLiteral("/var/tmp/vorn-fuzz-XXXXXX");
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
        path = QString::fromLocal8Bit(pattern);
    }
    ~Scratch() { QDir(path).removeRecursively(); }
};

} // namespace

void setUpOnce() {
    static const bool done = [] {
        setLogToStderr(false);
        setlogmask(LOG_MASK(LOG_EMERG));
        qInstallMessageHandler(dropMessage);
        // Files the readers look for under the system folders stay inside the scratch folder.
        qputenv("VORN_SYSTEM_ROOT", QFile::encodeName(scratchFolder() + QStringLiteral("/system")));
        // QCoreApplication keeps a reference to argc, so these must live as long as it does.
        static int argc = 1;
        static char name[] = "vorn-fuzz";
        static char* argv[] = {name, nullptr};
        // Made after the scratch folder and so destroyed before it at exit.
        static QCoreApplication application(argc, argv);
        return true;
    }();
    (void)done;
}

const QString& scratchFolder() {
    static Scratch scratch;
    return scratch.path;
}

QString writeScratchFile(const QString& name, const QByteArray& bytes) {
    return writeFile(scratchFolder() + QLatin1Char('/') + name, bytes);
}

QString writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A short write throws too, so no reader gets a truncated input.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write a scratch file");
    return path;
}

} // namespace vorn::fuzz
