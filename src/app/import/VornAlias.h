#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn::app {

// An alias record of a settings package (the version-2 form: a fixed header followed by tagged
// items). On Linux the record is resolved from the POSIX path it carries: the target's path on
// its volume and, for a volume other than the startup one, the volume's mount point. The
// record comes from a file the user picked, so every length is checked against its bytes.
class VornAlias {
public:
    VornAlias() = default;
    explicit VornAlias(QByteArray record) : record_(std::move(record)) {}

    bool aliasIsDefined() const { return !record_.isEmpty(); }
    const QByteArray& data() const { return record_; }

    // The path the record names, standardized; nothing for a damaged record or one without
    // a path.
    std::optional<QString> recordedPath() const;
    // The recorded path when something is there now: the alias resolves.
    std::optional<QString> path() const;

    // Tags of the record's items used here.
    static constexpr int kPosixPathTag = 18;
    static constexpr int kMountPointTag = 19;
    static constexpr int kEndTag = -1;
    // The fixed header's size and the one version read.
    static constexpr int kHeaderSize = 150;
    static constexpr int kVersion = 2;

private:
    QByteArray record_;
};

} // namespace vorn::app
