#pragma once

#include "core/util/Error.h"

#include <string_view>

namespace vorn::fs {

// The errors of the extended-attribute calls, one site each, with the path and the name.
Error xattrListError(const char* path, int code);
Error xattrReadError(const char* path, std::string_view name, int code);
Error xattrWriteError(const char* path, std::string_view name, int code);

// A path for error reports and logs; file names are bytes, so undecodable ones stay readable.
QString pathForReport(const char* path);

} // namespace vorn::fs
