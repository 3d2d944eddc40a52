/*
 * Reads the kernel's mount table for this process and turns its text into entries, from which the
 * mounts hidden by later ones can be filtered out. Parsing is kept apart from reading, so it works
 * on any text. The order of the entries carries meaning: a later mount on the same point covers an
 * earlier one.
 */
#include "core/volumes/MountTable.h"

#include "core/util/Log.h"

#include <QFile>
#include <QSet>

#include <algorithm>

namespace vorn::volumes {

namespace {
// mountinfo writes space, tab, newline and backslash in paths as three-digit octal escapes.
QString unescapeField(const QByteArray& field) {
    // Works on bytes and decodes UTF-8 only at the end, so escapes and multi-byte characters can
    // mix. In a\040b the digits 040 are octal for 32, a space; the index then skips them and the
    // result is "a b". A backslash without three octal digits after it is kept as it stands.
    QByteArray out;
    out.reserve(field.size());
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(static_cast<char>(value));
                i += 3;
                continue;
            }
        }
        out.append(field[i]);
    }
    return QString::fromUtf8(out);
}
} // namespace

bool MountEntry::mountsWholeFileSystem() const {
    return root == QLatin1String("/") || fsType == QLatin1String("btrfs");
}

QList<MountEntry> parseMountInfo(const QByteArray& text) {
    QList<MountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        if (line.isEmpty()) continue;
        const QList<QByteArray> fields = line.split(' ');
        // Six fixed fields, optional fields, a lone "-", then type, source and super options.
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"), 6);
        // The search for "-" starts at field 6 because the number of optional fields varies. In
        // "36 35 98:0 / /mnt rw shared:1 - ext4 /dev/sda1 rw" it is found at 7, so the type is
        // field 8 and the source field 9. A line without both is skipped.
        if (fields.size() < 7 || separator < 0 || separator + 2 >= fields.size()) continue;
        MountEntry entry;
        bool okId = false, okParent = false;
        entry.mountId = fields[0].toInt(&okId);
        entry.parentId = fields[1].toInt(&okParent);
        const QList<QByteArray> numbers = fields[2].split(':');
        if (!okId || !okParent || numbers.size() != 2) continue;
        entry.major = numbers[0].toUInt();
        entry.minor = numbers[1].toUInt();
        entry.root = unescapeField(fields[3]);
        entry.mountPoint = unescapeField(fields[4]);
        entry.mountOptions = QString::fromUtf8(fields[5]);
        entry.fsType = unescapeField(fields[separator + 1]);
        entry.source = unescapeField(fields[separator + 2]);
        // Super options are the one part that may be absent without the line being dropped.
        if (separator + 3 < fields.size())
            entry.superOptions = QString::fromUtf8(fields[separator + 3]);
        entries.append(entry);
    }
    return entries;
}

QList<MountEntry> readMountTable() {
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    // A procfs file reports no size: read it to its end in one go.
    if (!file.open(QIODevice::ReadOnly)) {
        logMessage(QStringLiteral("Couldn't read the mount table: %1").arg(file.errorString()));
        return {};
    }
    return parseMountInfo(file.readAll());
}

QList<MountEntry> visibleMounts(const QList<MountEntry>& table) {
    QSet<QString> seen;
    QList<MountEntry> visible;
    // Walking backwards meets the covering mount first, so earlier entries on the same point are
    // dropped. The reversal afterwards restores the kernel's order.
    for (qsizetype i = table.size() - 1; i >= 0; --i) {
        if (seen.contains(table[i].mountPoint)) continue;
        seen.insert(table[i].mountPoint);
        visible.append(table[i]);
    }
    std::reverse(visible.begin(), visible.end());
    return visible;
}

} // namespace vorn::volumes
