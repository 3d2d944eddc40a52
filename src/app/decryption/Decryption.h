#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::app {

// Turns an encrypted copy back into a plain item. `source` is an encrypted file, or a folder
// whose encrypted files, at any depth, are decrypted in place (each beside its encrypted copy,
// which is then deleted; links in the folder are never followed). A link given as `source`
// stands for the item it names, the one link followed. Without a destination the
// item is written beside the source under the free name freeDecryptedName gives; a destination
// that is taken fails, and one that is the source itself is refused. Nothing existing is ever
// replaced. Answers the path written.
//
// Failures: the copier's (kCryptFailedErr for a wrong password: the format has no password
// check, so a wrong one fails only when the padding comes out wrong), the POSIX error of the
// folder walk, or kDecryptOntoSourceCode. In a folder, items decrypted before a failure stay
// decrypted and the rest stay encrypted.
Result<QString> decryptItem(const QString& source, const QString& destination,
                            const QString& password);

// The system's own error code for a destination that is the encrypted item itself.
inline constexpr int kDecryptOntoSourceCode = 5901;

// What the failure alert says went wrong: "Password incorrect" for the copier's decryption
// failure, else the text of the error.
QString decryptionFailureReason(const Error& error);

} // namespace vorn::app
