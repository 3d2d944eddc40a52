/*
 * Works out which kinds of attributes a copy lost because its root's file system can't hold them,
 * and builds one warning naming those not yet told for that root. Each kind is a bit, so a copy's
 * losses are a mask set against the mask kept per root. ItemRunning asks after a copy or folder is
 * made and logs what comes back.
 */
#include "engine/running/AttributesNotKept.h"

#include "core/util/NameBytes.h"
#include "engine/items/ConcreteItem.h"
#include "engine/roots/ConcreteRoot.h"

#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

namespace vorn::engine {

namespace {
const QString kNotKeptLoc = QStringLiteral("5C0E2A47-8D1B-4F36-9E5A-2B7C4D9F1E08");

// Each value is a bit of its own, so that kinds combine in one byte: owners with extended
// attributes give 5.
enum Kind : std::uint8_t {
    kOwners = 1,
    kModes = 2,
    kXattrs = 4,
    kAcls = 8,
    kCreationDates = 16,
};

QStringList namesOf(std::uint8_t kinds) {
    static const std::pair<Kind, const char*> kNames[] = {
        {kOwners, "owners"},
        {kModes, "permissions"},
        {kXattrs, "extended attributes"},
        {kAcls, "access control lists"},
        {kCreationDates, "creation dates"},
    };
    QStringList names;
    for (const auto& [kind, name] : kNames)
        if (kinds & kind) names << QString::fromLatin1(name);
    return names;
}
} // namespace

AttributesNotKept::AttributesNotKept() : processIsRoot_(geteuid() == 0) {}

std::optional<Error> AttributesNotKept::newlyLost(const ConcreteItem& source,
                                                  const ConcreteItem& copy) {
    const ConcreteRoot* root = copy.concreteRoot();
    const ConcreteRoot* from = source.concreteRoot();
    if (!root || !from) return std::nullopt;
    const fs::FileSystemCapabilities& held = root->capabilities;
    // Leaves before the source's attributes are asked for.
    if (held.owners && held.modes && held.xattrs && held.acls && held.creationDates)
        return std::nullopt;
    const fs::ItemAttributes* attributes = source.attributes();
    if (!attributes) return std::nullopt;

    // What the source's root reads is what the user keeps: its switches leave out the rest.
    const fs::AttributeSwitches& kept = from->switches;
    std::uint8_t lost = 0;
    // Owners count as lost only when the process runs as root, and only where the source's owner
    // or group differs from that of the root's folder.
    if (!held.owners && processIsRoot_ && !kept.dontSetOwners &&
        (attributes->owner() != root->ownerOfFolder || attributes->group() != root->groupOfFolder))
        lost |= kOwners;
    // The mask leaves out the file type: a 0644 file against a 0755 folder counts as a loss, a
    // 0755 file doesn't.
    if (!held.modes && !kept.dontSetModes && !S_ISLNK(attributes->mode()) &&
        (attributes->mode() & 07777) != (root->modeOfFolder & 07777))
        lost |= kModes;
    // Finder info counts as an extended attribute here.
    if (!held.xattrs &&
        (!attributes->xattrs().isEmpty() || attributes->catalogInfo().finderInfo.isPresent()))
        lost |= kXattrs;
    if (!held.acls && !kept.dontWriteACLs && (attributes->acl() || attributes->defaultAcl()))
        lost |= kAcls;
    if (!held.creationDates && !attributes->catalogInfo().createDate.isZero())
        lost |= kCreationDates;

    Told* told = nullptr;
    for (Told& each : told_)
        if (each.root == root) told = &each;
    // The pointer holds for this call only, since a later root's entry may move the vector's
    // storage.
    if (!told) told = &told_.emplace_back(Told{root, 0});
    // With owners told (1) and 5 lost now, fresh is 4: only extended attributes are named, and the
    // root's mask becomes 5.
    const std::uint8_t fresh = lost & ~told->kinds;
    if (!fresh) return std::nullopt;
    told->kinds |= fresh;
    const QStringList names = namesOf(fresh);
    return Error::posix(ENOTSUP, kNotKeptLoc,
                        QStringLiteral("The file system of this root can't hold %1: the copies "
                                       "made there have none")
                            .arg(names.join(QStringLiteral(", "))))
        .with(QStringLiteral("path"), nameBytesToText(QByteArray::fromStdString(root->path())))
        .with(QStringLiteral("notKept"), names);
}

} // namespace vorn::engine
