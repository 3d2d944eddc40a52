#pragma once

#include "core/archive/BinaryPlistWriter.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vorn::test {

// A binary property list of about 16 KB, {"Version": 7, "Names": A}, where A holds 100
// references to one array that holds 2,000 references to one string of 13,900 characters: a
// reader that makes each reference a copy of what it names makes 200,000 copies, 5.5 GB.
inline QByteArray expandingPlist() {
    archive::BinaryPlistWriter writer;
    const archive::PlistRef text = writer.addString(QString(13'900, QLatin1Char('x')));
    const archive::PlistRef inner = writer.addArray(std::vector<archive::PlistRef>(2'000, text));
    const archive::PlistRef outer = writer.addArray(std::vector<archive::PlistRef>(100, inner));
    const archive::PlistRef keys[] = {writer.addString(QStringLiteral("Version")),
                                      writer.addString(QStringLiteral("Names"))};
    const archive::PlistRef values[] = {writer.addInteger(7), outer};
    return writer.finish(writer.addDictionary(keys, values));
}

} // namespace vorn::test
