#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What every harness shares: one quiet QCoreApplication for the process, one private folder for
// the files a reader must find on disk, and the input as bytes.
namespace vorn::fuzz {

// Makes the application object once (readers that post to the main thread or use Qt's file
// classes need one) and silences the readers' diagnostics: a fuzzer feeds millions of damaged
// inputs, each of which a reader rightly logs.
void setUpOnce();

// The process's own temporary folder, made on first use and removed at exit.
const QString& scratchFolder();

// Writes bytes to a file (making its folders), replacing it; answers its path.
QString writeFile(const QString& path, const QByteArray& bytes);
// The same for a file of the scratch folder.
QString writeScratchFile(const QString& name, const QByteArray& bytes);

inline QByteArray bytesOf(const std::uint8_t* data, std::size_t size) {
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace vorn::fuzz
