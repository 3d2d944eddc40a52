/*
 * Turns a script's roots, and the volume under a folder, into strings that can be compared. The
 * roots are written depth first as lines of text, with a last line for the master root, and the
 * whole text is hashed with SHA-256. Order therefore counts: swapping two roots gives another
 * fingerprint.
 */
#include "engine/catalog/RootsFingerprint.h"

#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/volumes/BlockDevices.h"
#include "core/volumes/MountedVolumes.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace vorn::engine {

namespace {

// The stored keys that say where a root is; the rest (names, icons, last-seen paths) may change
// without the root becoming another one.
const char* const kDefinitionKeys[] = {"path", "volumeUUID", "urlString", "encrypted"};

void describe(const model::Root& root, int depth, QByteArray& text) {
    text +=
        QByteArray::number(depth) + ' ' + root.entityName().toUtf8() + ' ' + root.uuid().toUtf8();
    for (const char* key : kDefinitionKeys) {
        const QString name = QString::fromLatin1(key);
        // An absent key is left out altogether, so it differs from one stored with an empty value.
        if (!root.hasAttribute(name)) continue;
        // Encoding keeps spaces and newlines in a value from passing for separators: "/a b"
        // becomes path=%2Fa%20b.
        text +=
            ' ' + QByteArray(key) + '=' + root.value(name).toString().toUtf8().toPercentEncoding();
    }
    text += '\n';
    for (const model::Root* contained : root.containedRootsArray())
        describe(*contained, depth + 1, text);
}

} // namespace

QString rootsFingerprint(const model::RunScript& script) {
    QByteArray text;
    for (const model::Root* root : script.rootsArray())
        describe(*root, 0, text);
    const model::Root* master = script.masterRoot();
    text += "master " + (master ? master->uuid().toUtf8() : QByteArray("none")) + '\n';
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
}

QString volumeIdentity(const QString& folder) {
    struct stat st {};
    if (folder.isEmpty() || ::stat(QFile::encodeName(folder).constData(), &st) != 0) return {};
    const QString device = volumes::deviceIdentifierForNumber(st.st_dev);
    if (!device.isEmpty())
        if (const auto probe = volumes::probeDevice(device); probe && !probe->uuid.isEmpty())
            return QStringLiteral("uuid:") + probe->uuid.toUpper();
    // Without a UUID the device number alone would not do, as the system can give it to another
    // volume later.
    return QStringLiteral("dev:%1:%2@%3")
        .arg(major(st.st_dev))
        .arg(minor(st.st_dev))
        .arg(volumes::mountPathForPath(folder));
}

} // namespace vorn::engine
