#include "core/archive/XmlPlistNesting.h"

#include "core/archive/ArchiveError.h"

namespace vorn::archive {

namespace {

constexpr const char* kLocDepth = "61DD8773-BADF-43D1-9A3F-4B3DBA657B9E";

} // namespace

Status checkXmlPlistNesting(QByteArrayView xml, int maxDepth) {
    const qsizetype end = xml.size();
    // Where the text after `from` holds `marker`, past it; end when it doesn't, where the parser
    // stops too.
    const auto past = [&](qsizetype from, QByteArrayView marker) {
        const qsizetype at = xml.indexOf(marker, from);
        return at < 0 ? end : at + marker.size();
    };
    int depth = 0;
    qsizetype i = xml.indexOf('<');
    while (i >= 0 && i < end) {
        const QByteArrayView tag = xml.sliced(i + 1);
        qsizetype next;
        if (tag.startsWith("!--")) {
            next = past(i + 4, "-->");
        } else if (tag.startsWith("![CDATA[")) {
            next = past(i + 9, "]]>");
        } else if (tag.startsWith("?")) {
            next = past(i + 1, "?>");
        } else if (tag.startsWith("!")) {
            // A DOCTYPE ends at its '>' unless a '[' opens an internal subset first.
            qsizetype at = i + 2;
            while (at < end && xml[at] != '[' && xml[at] != '>')
                ++at;
            next = at < end && xml[at] == '[' ? past(at, "]>") : at + 1;
        } else if (tag.startsWith("/")) {
            if (depth > 0) --depth;
            next = i + 2;
        } else {
            const qsizetype close = xml.indexOf('>', i + 1);
            if (close < 0) break;
            // An empty element is a level too, if one that closes at once.
            if (depth + 1 > maxDepth)
                return corruptArchive(kLocDepth,
                                      QStringLiteral("XML nested more than %1 deep").arg(maxDepth));
            if (xml[close - 1] != '/') ++depth;
            next = close + 1;
        }
        i = next < end ? xml.indexOf('<', next) : -1;
    }
    return {};
}

} // namespace vorn::archive
