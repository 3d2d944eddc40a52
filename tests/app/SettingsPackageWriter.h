#pragma once

#include "app/import/Vorn5Rules.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstdint>
#include <variant>
#include <vector>

namespace vorn::test {

// The alias record of the previous version for a path: `pathOnVolume` below the volume mounted
// at `mountPoint` (none: the startup volume).
QByteArray aliasRecord(const QString& pathOnVolume, const QString& mountPoint = {});

// A keyed archive written object by object, so that a test can give it any shape, a hostile
// one too: objects are numbered as added ("$null" is 0) and may refer to any number.
class ArchiveBuilder {
public:
    using Member = std::variant<std::uint64_t /* reference */, std::int64_t, bool>;
    struct Field {
        const char* key;
        Member value;
    };
    static Member ref(std::uint64_t uid) { return Member(uid); }

    ArchiveBuilder();
    std::uint64_t string(const QString& text);
    // An object of the class (with "NSObject" above it) holding the fields.
    std::uint64_t object(const QString& className, std::vector<Field> fields);
    // An array of references; its members may be added later.
    std::uint64_t array(std::vector<std::uint64_t> members, const QString& className = QStringLiteral("NSArray"));
    void setArrayMembers(std::uint64_t array, std::vector<std::uint64_t> members);
    QByteArray finish(std::uint64_t root) const;

    // The rules as the previous version archived them.
    static QByteArray rulesList(const QList<app::Vorn5Rule>& rules);

private:
    struct Spec {
        enum Kind { Null, String, Object, Array } kind;
        QString text; // the string, or the class name
        std::vector<Field> fields;
        std::vector<std::uint64_t> members;
    };
    std::vector<Spec> specs_;
};

// Writes "<folder>/<name>.vrnd/DATA.plist" with the options (binary form) and answers the
// package's path.
QString writeSettingsPackage(const QString& folder, const QString& name, const QVariantMap& options);

} // namespace vorn::test
