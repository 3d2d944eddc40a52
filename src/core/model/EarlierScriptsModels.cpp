#include "core/model/EarlierScriptsModels.h"

#include "core/model/ScriptsModel.h"
#include "core/store/ModelRegistry.h"
#include "core/util/InternalError.h"

#include <algorithm>
#include <mutex>

namespace vorn::model {

using store::AttributeType;
using E = store::EntityDescription;
using Entities = std::vector<E>;

// No file of these models survives: each is reconstructed from what the conversions between
// them touch, and is otherwise the current model. Every version is made from the next one by
// undoing the change that the step to that next version makes.

namespace {

E& entity(Entities& entities, const char* name) {
    for (E& e : entities)
        if (e.name == QLatin1String(name)) return e;
    throw InternalErrorException(std::string("earlier scripts model: no entity ") + name);
}

void removeEntity(Entities& entities, const char* name) {
    std::erase_if(entities, [&](const E& e) { return e.name == QLatin1String(name); });
}

void removeAttributes(E& e, std::initializer_list<const char*> names) {
    for (const char* name : names)
        std::erase_if(e.attributes, [&](const store::AttributeDescription& a) {
            return a.name == QLatin1String(name);
        });
}

void removeRelationships(E& e, std::initializer_list<const char*> names) {
    for (const char* name : names)
        std::erase_if(e.relationships, [&](const store::RelationshipDescription& r) {
            return r.name == QLatin1String(name);
        });
}

store::AttributeDescription attribute(const char* name, AttributeType type,
                                      QVariant defaultValue = {}) {
    return {.name = QString::fromLatin1(name), .type = type, .defaultValue = defaultValue};
}

// Reconstructed "Scripts_v6": a root's icon is data of the root itself ("iconData"), not an
// object of its own; the step to v7 moves it into "RootIconData".
Entities v6() {
    Entities m = scriptsEntityDescriptions();
    removeEntity(m, "RootIconData");
    E& root = entity(m, "Root");
    removeRelationships(root, {"iconData"});
    root.attributes.push_back(attribute("iconData", AttributeType::Binary));
    return m;
}

// Reconstructed "Scripts_v5": no root icons yet, and volume roots without "autorunOnMount";
// the step to v6 is a plain copy, so both start at their defaults.
Entities v5() {
    Entities m = v6();
    removeAttributes(entity(m, "Root"), {"iconData"});
    removeAttributes(entity(m, "VolumeRoot"), {"autorunOnMount"});
    return m;
}

// Reconstructed "Scripts_v4": settings without the switches for owners, xattrs and ACLs
// (added by v5 at their defaults).
Entities v4() {
    Entities m = v5();
    removeAttributes(entity(m, "Settings"), {"ignoreOwners", "ignoreXattrs", "ignoreACLs"});
    return m;
}

// Reconstructed "Scripts_v3": two switches ("replaceNewer", "conflictResolution") in place of
// the four conflict choices, and the encryption password as plain text in "encryptionPW".
// Disk-image and network-volume roots keep their password as the scrambled bytes in
// "password" (binary), which the step to v4 moves unchanged into "passwordData".
Entities v3() {
    Entities m = v4();
    E& settings = entity(m, "Settings");
    removeAttributes(settings, {"sgDestNewer", "sgModAndDeleted", "sgMultMods",
                                "sgNewDifferentMods", "encryptionPWData"});
    settings.attributes.push_back(attribute("replaceNewer", AttributeType::Bool, false));
    settings.attributes.push_back(attribute("conflictResolution", AttributeType::Bool, false));
    settings.attributes.push_back(attribute("encryptionPW", AttributeType::String));
    for (const char* kind : {"DiskImageRoot", "NetworkVolumeRoot"}) {
        E& e = entity(m, kind);
        removeAttributes(e, {"passwordData"});
        e.attributes.push_back(attribute("password", AttributeType::Binary));
    }
    return m;
}

// Reconstructed "Scripts_v2": a root is its location as a URL text ("url"); there are no
// path, volume, disk-image or network-volume roots, and a list root holds its roots in
// "subroots". Roots remember no last-seen path.
Entities v2() {
    Entities m = v3();
    for (const char* kind : {"PathRoot", "VolumeRoot", "DiskImageRoot", "NetworkVolumeRoot"})
        removeEntity(m, kind);
    E& root = entity(m, "Root");
    removeAttributes(root, {"lastSeenFSPath"});
    removeRelationships(root, {"containedRoots", "containedByRoot"});
    root.attributes.push_back(attribute("url", AttributeType::String));
    root.relationships.push_back({.name = QStringLiteral("subrootOwner"),
                                  .destinationEntity = QStringLiteral("ItemizedRoot"),
                                  .inverseName = QStringLiteral("subroots")});
    entity(m, "ItemizedRoot")
        .relationships.push_back({.name = QStringLiteral("subroots"),
                                  .destinationEntity = QStringLiteral("Root"),
                                  .toMany = true,
                                  .inverseName = QStringLiteral("subrootOwner"),
                                  .deleteRule = store::DeleteRule::Cascade});
    return m;
}

// Reconstructed "Scripts_v1": settings without "useMonitorData" (added by v2 at its default).
Entities v1() {
    Entities m = v2();
    removeAttributes(entity(m, "Settings"), {"useMonitorData"});
    return m;
}

// Reconstructed "Scripts_v0": the preferences are called "StoreInformation".
Entities v0() {
    Entities m = v1();
    entity(m, "UserPreferences").name = QStringLiteral("StoreInformation");
    return m;
}

} // namespace

const QStringList& earlierScriptsModelNames() {
    static const QStringList names = {QStringLiteral("Scripts_v0"), QStringLiteral("Scripts_v1"),
                                      QStringLiteral("Scripts_v2"), QStringLiteral("Scripts_v3"),
                                      QStringLiteral("Scripts_v4"), QStringLiteral("Scripts_v5"),
                                      QStringLiteral("Scripts_v6")};
    return names;
}

store::Model buildEarlierScriptsModel(const QString& versionName) {
    static const std::vector<Entities (*)()> versions = {v0, v1, v2, v3, v4, v5, v6};
    const qsizetype index = earlierScriptsModelNames().indexOf(versionName);
    if (index < 0) return {};
    return store::Model::build(versionName, versions[size_t(index)]());
}

void registerEarlierScriptsModels() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const QString& name : earlierScriptsModelNames())
            if (!store::ModelRegistry::contains(name))
                store::ModelRegistry::add(buildEarlierScriptsModel(name));
    });
}

} // namespace vorn::model
