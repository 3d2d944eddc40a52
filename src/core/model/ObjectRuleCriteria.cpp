/*
 * Matches a rule's leaf criteria against one file-system object. The shared matchesObject of the
 * text, number and date criteria asks a virtual valueOf for the object's property, then passes it
 * with the stored operand and relation to compareString, compareNumber or compareDate. A subclass
 * therefore only says which property to read. Comments take a separate path because reading one
 * can fail, and that failure is logged and, when the item is known, reported to a running script.
 */
#include "core/model/ObjectRuleCriteria.h"

#include "core/codes/EventCodes.h"
#include "core/fs/ItemAttributes.h"
#include "core/model/AbstractRunLog.h"
#include "core/model/Rule.h"
#include "core/model/RuleComparisons.h"
#include "core/model/RuleSubject.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/util/Log.h"

#include <QStringDecoder>

#include <limits>
#include <string>
#include <string_view>

namespace vorn::model {

namespace {

// The dot is part of each prefix, so a name like "username" counts as having no namespace.
bool hasXattrNamespace(std::string_view name) {
    for (std::string_view prefix : {"user.", "trusted.", "security.", "system."})
        if (name.starts_with(prefix)) return true;
    return false;
}

// The decoder puts replacement characters in place of invalid bytes and carries on, so hasError
// has to be asked after decoding. Empty input gives an empty text, not none.
std::optional<QString> strictUtf8(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (decoder.hasError()) return std::nullopt;
    return text;
}

// Writes event 43 into the log of the run of a script that uses the rule's settings.
void reportUnreadableComment(const RuleCriterion& criterion, const RuleSubject& item,
                             const fs::ItemAttributes& object, const Error& error) {
    const Rule* rule = criterion.owningRule();
    const Settings* settings = rule ? rule->settings() : nullptr;
    if (!settings) {
        // A tree outside any script's settings has no run to report into.
        logMessage(QStringLiteral("Couldn't track back from Rule to Settings!"));
        return;
    }
    // Several scripts may use the same settings. The first one found with a current run log gets
    // the event, and the return below ends the search so that it is logged once.
    for (const Script* script : settings->toManyAs<Script>(u"scriptUsers")) {
        AbstractRunLog* log = script->currentRunLog();
        if (!log) continue;
        // The entry has to be begun before the event is added.
        if (item.commentFailureEntry() == CommentFailureEntry::NewEntry)
            log->beginLogEntry(item.subpath(), 0);
        log->eventWithEventCode(event::kCouldntReadComments, error,
                                {{QStringLiteral("Paths"), object.path()}});
        return;
    }
}

} // namespace

bool ObjectTextRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                            RuleMatching& matching) const {
    // A missing value is passed on as none, which compareString lets match "is not" and "does not
    // contain".
    return compareString(valueOf(object), text(), rel(), matching);
}

std::optional<QString> PathRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.path();
}

std::optional<QString> XAttrRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    const std::string name = attrName().toStdString();
    std::optional<std::string_view> bytes = object.xattrs().value(name);
    // The exact name is tried first. "com.example.tag" is then looked up as
    // "user.com.example.tag", but "user.tag" is not retried as "user.user.tag".
    if (!bytes && !hasXattrNamespace(name)) bytes = object.xattrs().value("user." + name);
    if (!bytes) return std::nullopt;
    std::string_view text = *bytes;
    // Cutting before decoding keeps bytes after the zero from making the value invalid: "red", a
    // zero and a stray 0xFF byte read as "red". A value that starts with a zero is an empty text,
    // not a missing one.
    if (const size_t zero = text.find('\0'); zero != std::string_view::npos)
        text = text.substr(0, zero);
    return strictUtf8(text);
}

bool CommentsRuleCriterion::matchesObjectOfItem(const fs::ItemAttributes& object,
                                                const RuleSubject& item,
                                                RuleMatching& matching) const {
    return matchesComment(object, &item, matching);
}

bool CommentsRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                          RuleMatching& matching) const {
    return matchesComment(object, nullptr, matching);
}

// A failed read returns false without looking at the relation, so even "is not" doesn't match.
// That differs from an absent extended attribute, which does match "is not".
bool CommentsRuleCriterion::matchesComment(const fs::ItemAttributes& object,
                                           const RuleSubject* item, RuleMatching& matching) const {
    Result<QString> comment = object.comments();
    if (!comment) {
        logMessage(QStringLiteral("Couldn't get comments: %1").arg(comment.error().toString()));
        if (item) reportUnreadableComment(*this, *item, object, comment.error());
        return false;
    }
    return compareString(*comment, text(), rel(), matching);
}

bool ObjectNumberRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                              RuleMatching& matching) const {
    return compareNumber(valueOf(object), criterionValue(), rel(), matching);
}

qint64 TypeRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.hfsType();
}

qint64 CreatorRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.hfsCreator();
}

qint64 KindRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return qint64(object.kind());
}

qint64 LabelRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.label();
}

qint64 SizeRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    const uint64_t size = object.size();
    // Sizes above 2^63 - 1 are capped, because the conversion would turn them negative and make
    // them match "less than" any ordinary size.
    constexpr auto kLargest = uint64_t(std::numeric_limits<qint64>::max());
    return qint64(size > kLargest ? kLargest : size);
}

bool VisibilityRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                            RuleMatching& /*matching*/) const {
    return object.visible() == visible();
}

bool ObjectDateRuleCriterion::matchesObject(const fs::ItemAttributes& object,
                                            RuleMatching& matching) const {
    // All operands are passed on and the relation decides which count: count and unit for "within
    // the last", date for the direct comparisons.
    return compareDate(valueOf(object), rel(), count(), unit(), date(), matching);
}

QDateTime DateModifiedRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.modDate();
}

QDateTime DateCreatedRuleCriterion::valueOf(const fs::ItemAttributes& object) const {
    return object.creationDate();
}

} // namespace vorn::model
