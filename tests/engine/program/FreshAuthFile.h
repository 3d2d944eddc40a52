#pragma once

#include "core/auth/AuthFile.h"

#include <QFile>

namespace vorn::test {

// The auth file of the test's system folder, gone while this is made and again when it goes:
// the tests of one process share that file, so the rights one test gives would reach the next,
// and a missing file allows nobody.
class FreshAuthFile {
public:
    FreshAuthFile() { QFile::remove(auth::authFilePath()); }
    ~FreshAuthFile() { QFile::remove(auth::authFilePath()); }
    FreshAuthFile(const FreshAuthFile&) = delete;
    FreshAuthFile& operator=(const FreshAuthFile&) = delete;
};

} // namespace vorn::test
