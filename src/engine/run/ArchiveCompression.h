#pragma once

#include "core/util/Result.h"

#include <QString>

#include <optional>

namespace vorn::engine {

// Where an archive folder is zipped to: "<folder>.zip", or "<folder>-1.zip", "<folder>-2.zip"
// and on when that name is taken. An existing zip is never added to or overwritten.
QString freshZipPath(const QString& folder);

struct ArchiveCompression {
    enum class Outcome {
        Compressed,       // the zip passed its test and the folder is gone
        NotCompressed,    // no usable zip: the folder stays and the zip is removed
        FolderNotRemoved, // the zip is good, but the folder couldn't be removed
    };
    Outcome outcome = Outcome::NotCompressed;
    QString zipPath;
    std::optional<Error> error;
};

// Zips the folder into a fresh name beside it with "zip", storing links as links (a link's
// target, which may be any file of the machine, never enters the archive). Only when zip
// succeeded, the file is not empty and "zip -T" passes is the folder removed, without
// following any link inside it.
ArchiveCompression compressArchiveFolder(const QString& folder);

} // namespace vorn::engine
