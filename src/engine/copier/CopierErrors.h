#pragma once

#include "core/util/Error.h"

#include <string_view>

namespace vorn::copier {

// The copier's own result codes, in the OSStatus domain. A failing system call is reported as
// a POSIX error with its errno instead: ENOENT stands where a missing object is meant.
inline constexpr int kEndOfFileErr = -39;     // the source got shorter during the copy
inline constexpr int kDuplicateNameErr = -48; // the name is taken and nothing may replace it
inline constexpr int kParamErr = -50;         // a missing source, folder or name
inline constexpr int kMemFullErr = -108;      // no memory for the copy buffers
inline constexpr int kDestinationInsideSourceErr = -1234;
inline constexpr int kCryptFailedErr = -1236; // key set-up, encryption or decryption failed
inline constexpr int kNotAFolderErr = -1407;  // the destination is not a folder

// An error with one of the codes above, with the path of the object it is about when given.
Error copierError(int code, const QString& errorLoc, std::string_view path = {});
// An errno error about an object, with its path.
Error copierErrno(int code, const QString& errorLoc, std::string_view path);

// Whether an error carries one of the copier's own codes.
bool isCopierError(const Error& error, int code);

} // namespace vorn::copier
