#pragma once

#include "core/util/Result.h"

#include <QByteArray>

namespace vorn::archive {

// An error as a keyed archive whose root is an "NSError" (domain, code, user info), as the
// run-log details keep it under "Error".
QByteArray archiveError(const Error& error);
// An error read back from an archive (Result<Error> can't tell an error value from a failure).
struct UnarchivedError {
    Error error;
};

// The error back from such an archive; a corrupt-archive error when it holds none.
Result<UnarchivedError> unarchiveError(const QByteArray& archive);

} // namespace vorn::archive
