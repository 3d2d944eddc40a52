#pragma once

#include "core/util/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace vorn {
class UserDefaults;
}

namespace vorn::app {

// Failures of reading an update feed (Error::vorn codes).
inline constexpr int kFeedMalformed = 5601;    // not well-formed XML
inline constexpr int kFeedHasNoVersion = 5602; // no item names a usable version

// One release an update feed announces.
struct FeedVersion {
    QString version;        // compared with the running one
    QString displayVersion; // the marketing version shown to the user
    QUrl infoLink;          // the release's page; only http and https are kept
};

// The newest release of an update feed: an RSS document whose <item>s each carry a <version>
// and optionally a <shortVersionString> and a <link> (matched by local name, so a prefixed
// element serves as well). Versions are the feed's own text and end up in the window's rich
// text, so an item whose version is more than a short run of letters, digits and ".-_+ ()" is
// passed over.
//
// Failures: kFeedMalformed, kFeedHasNoVersion.
Result<FeedVersion> newestFeedVersion(const QByteArray& feed);

// Orders two versions by their dotted numbers ("6.10" after "6.9"; "6.1" equals "6.1.0"),
// then, with equal numbers, a version without a suffix after one with ("6.1" after "6.1b2").
// Negative, zero or positive.
int compareVersions(const QString& left, const QString& right);

// The feed address of the "SUFeedURL" default, when it is one to fetch: an http or https
// address on a host that can exist (none under the reserved ".example" and ".invalid", which
// never resolve). None is set out of the box, so until the user sets one no check is made.
std::optional<QUrl> updateFeedAddress(const UserDefaults& defaults);
// The same test of an address as typed.
std::optional<QUrl> feedAddressFromText(const QString& text);

} // namespace vorn::app
