/*
 * Picks the newest release out of an update feed and judges whether an address is one to fetch a
 * feed from. newestFeedVersion walks the XML, has readItem gather the fields of each item, and
 * keeps the highest version by compareVersions. Text from the feed is filtered on the way:
 * versions by isSaneVersion, links by webLink. The address functions stand apart from the parsing
 * and share no state with it.
 */
#include "app/updates/UpdateFeed.h"

#include "app/base/AppDefaults.h"
#include "core/util/UserDefaults.h"

#include <QRegularExpression>
#include <QVersionNumber>
#include <QXmlStreamReader>

namespace vorn::app {

namespace {

const QString kMalformedLoc = QStringLiteral("8C2D4F61-3B7E-4A90-9E15-6F0A2B7D8C43");
const QString kNoVersionLoc = QStringLiteral("1E9B7A35-C4D2-4F86-B30A-95D7E1C6F248");

// The whole text must match, at 1 to 40 characters, so an empty version fails as well.
bool isSaneVersion(const QString& text) {
    static const QRegularExpression sane(QStringLiteral("^[A-Za-z0-9._+() -]{1,40}$"));
    return sane.match(text).hasMatch();
}

// Gives an empty QUrl for anything that isn't an absolute http or https address with a host, so a
// relative link is dropped while its item is kept.
QUrl webLink(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    return url;
}

// The fields of one <item>, read up to its end tag.
FeedVersion readItem(QXmlStreamReader& xml) {
    FeedVersion item;
    // Ends at the item's end tag or at an XML error. Each branch must consume its element to the
    // end, or the loop would go on inside it.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"version")
            item.version = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else if (name == u"shortVersionString")
            item.displayVersion =
                xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
        else if (name == u"link")
            item.infoLink = webLink(xml.readElementText(QXmlStreamReader::SkipChildElements));
        else
            xml.skipCurrentElement();
    }
    // A missing or unsuitable display version falls back to the plain one, which newestFeedVersion
    // tests before it accepts the item.
    if (!isSaneVersion(item.displayVersion)) item.displayVersion = item.version;
    return item;
}

} // namespace

Result<FeedVersion> newestFeedVersion(const QByteArray& feed) {
    QXmlStreamReader xml(feed);
    std::optional<FeedVersion> newest;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"item") continue;
        const FeedVersion item = readItem(xml);
        // After an error the item may be only half read, so it isn't compared.
        if (xml.hasError()) break;
        if (!isSaneVersion(item.version)) continue;
        // Of items with equal versions the first in the feed stays.
        if (!newest || compareVersions(item.version, newest->version) > 0) newest = item;
    }
    // An error outweighs what was found before it: a feed cut off after a good item is still
    // reported as malformed.
    if (xml.hasError())
        return Error::vorn(kFeedMalformed, kMalformedLoc,
                           QStringLiteral("The update feed is not well-formed (line %1): %2")
                               .arg(xml.lineNumber())
                               .arg(xml.errorString()));
    if (!newest)
        return Error::vorn(kFeedHasNoVersion, kNoVersionLoc,
                           QStringLiteral("The update feed names no version"));
    return *newest;
}

// For "6.1b2" against "6.1" both numbers are 6.1; the left one ends at 3 of 5 characters, so it
// has a suffix and the result is -1. Normalizing drops trailing zeros, without which "6.1.0" would
// sort after "6.1". Two suffixes are compared as plain text.
int compareVersions(const QString& left, const QString& right) {
    qsizetype leftEnd = 0;
    qsizetype rightEnd = 0;
    const QVersionNumber leftNumber = QVersionNumber::fromString(left, &leftEnd);
    const QVersionNumber rightNumber = QVersionNumber::fromString(right, &rightEnd);
    if (const int numbers =
            QVersionNumber::compare(leftNumber.normalized(), rightNumber.normalized()))
        return numbers;
    const bool leftSuffix = leftEnd < left.size();
    const bool rightSuffix = rightEnd < right.size();
    if (leftSuffix != rightSuffix) return leftSuffix ? -1 : 1;
    return QString::compare(left.mid(leftEnd), right.mid(rightEnd));
}

std::optional<QUrl> updateFeedAddress(const UserDefaults& defaults) {
    return feedAddressFromText(defaults.stringValue(defaultsKey::kFeedURL));
}

// "feeds.example" is refused by its ending and a bare "example" by the comparison without the dot,
// while "example.com" passes.
std::optional<QUrl> feedAddressFromText(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    // Names under these top-level domains never resolve.
    for (const QLatin1String reserved : {QLatin1String(".example"), QLatin1String(".invalid")})
        if (host.endsWith(reserved) || host == reserved.mid(1)) return std::nullopt;
    return url;
}

} // namespace vorn::app
