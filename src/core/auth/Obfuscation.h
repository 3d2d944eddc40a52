#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace vorn::auth {

// Passwords in the script store (encryptionPWData, passwordData) are stored scrambled: each
// byte of the UTF-8 text XORed with a fixed 7-byte key. Not encryption, only a guard against a
// glance; every program uses the same key, so changing it makes stored passwords unreadable.

// Scrambles or unscrambles (the operation is its own inverse). Nothing in, nothing out; empty
// data stays empty data.
std::optional<QByteArray> obfuscateData(const std::optional<QByteArray>& data);

QByteArray obfuscateString(const QString& text);

// Nothing for nothing, and nothing when the unscrambled bytes are not valid UTF-8.
std::optional<QString> deobfuscateString(const std::optional<QByteArray>& data);

} // namespace vorn::auth
