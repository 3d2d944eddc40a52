#pragma once

#include "core/util/UserDefaults.h"

#include <QString>

namespace vorn::test {

// Makes the process's standard defaults those of one file while it lives. The defaults keep
// their changes in memory and write them when they are let go of, at the latest as the process
// ends; they are let go of here, while the file's folder (usually a TempDir declared before
// this) still exists, so that nothing brings that folder back once it was removed.
class StandardDefaultsFile {
public:
    explicit StandardDefaultsFile(const QString& filePath) {
        UserDefaults::setStandardFile(filePath);
    }
    ~StandardDefaultsFile() { UserDefaults::setStandardFile({}); }
    StandardDefaultsFile(const StandardDefaultsFile&) = delete;
    StandardDefaultsFile& operator=(const StandardDefaultsFile&) = delete;
};

} // namespace vorn::test
