/*
 * Builds the texts shown for an event. The full summary starts from the code's description, adds a
 * reason from the error code or the details record, and appends the location that rootString()
 * finds in the same record. The short summary is the description alone.
 */
#include "logs/reader/Event.h"

#include "core/codes/ErrorTexts.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Reasons.h"
#include "core/util/LocalizedString.h"
#include "logs/reader/RootDetail.h"
#include "logs/reader/RunLogReading.h"

#include <QVariantList>

namespace vorn::logs {

namespace {

// The events that happen at a root or a path, and so name where.
bool namesALocation(int code) {
    return (code >= 10 && code <= 13) || (code >= 15 && code <= 17) || code == 24 ||
           (code >= 26 && code <= 42);
}

// Without a known source, roots are numbered plainly: index 0 is location 1. With the source at
// index 1, index 0 becomes destination 1 and index 2 becomes destination 2.
QString rootLabel(const QVariant& root, RunLogReading* log) {
    const RootDetail which = rootDetail(root);
    if (which.kind == RootDetail::Kind::Archive) return localizedString("Archive");
    if (which.kind == RootDetail::Kind::Damaged) return localizedString("[Damaged record]");
    const int index = which.index;
    const std::optional<int> master = log ? log->masterRootIndex() : std::nullopt;
    if (!master) return localizedFormat("Location %d", index + 1);
    if (index == *master) return localizedString("Source");
    // The destinations are numbered from 1 in the order of the roots, the source left out,
    // wherever in that order the source stands.
    return localizedFormat("Destination %d", index < *master ? index + 1 : index);
}

} // namespace

QString Event::rootString() {
    // Checked before details(), so other events cause no read of the details file here.
    if (!namesALocation(code_)) return {};
    const std::optional<QVariantMap>& d = details();
    if (!d) return {};
    // A path is more exact than a root, so "Paths" wins when both are there. An empty list still
    // yields a placeholder text, not an empty location.
    if (const auto paths = d->find(QStringLiteral("Paths")); paths != d->end()) {
        if (paths->typeId() == QMetaType::QVariantList) {
            const QVariantList list = paths->toList();
            return list.isEmpty() ? localizedString("[Path Not Found]") : list.first().toString();
        }
        return paths->toString();
    }
    if (const auto root = d->find(QStringLiteral("Root")); root != d->end())
        return rootLabel(*root, runLog());
    return {};
}

QString Event::summaryString() {
    const QString text = descriptionForCode(code_);
    // Successful events stop here, without asking for their details.
    if (severity() == 0) return text;
    QString reason = stringForErrorCode(errorCode_, errorDomain_).value_or(QString());
    if (const std::optional<QVariantMap>& d = details(); d) {
        // A reason in the record replaces the error code's text, even when its own text is empty;
        // the location may then stand alone in the brackets.
        if (const auto r = d->find(QStringLiteral("DetailsReason")); r != d->end())
            reason = stringForReason(std::int32_t(r->toLongLong()));
    }
    if (const QString location = rootString(); !location.isEmpty())
        reason = reason.isEmpty() ? location : reason + QStringLiteral(": ") + location;
    if (reason.isEmpty()) return text;
    return localizedObjectFormat("%@ (%@)", {text, reason});
}

QString Event::shortSummaryString() const {
    return descriptionForCode(code_);
}

} // namespace vorn::logs
