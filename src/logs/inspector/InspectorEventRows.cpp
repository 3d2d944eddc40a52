/*
 * Turns the details map of an event into labelled rows of text for a table. Each key is looked up
 * on its own and an absent one adds no row, so the order of the checks is the order of the rows.
 * Archived errors, reason codes, dates and roots are first made into readable text.
 */
#include "logs/inspector/InspectorEventRows.h"

#include "core/archive/ErrorArchive.h"
#include "core/codes/ErrorTexts.h"
#include "core/codes/Reasons.h"
#include "core/util/LocalizedString.h"
#include "logs/reader/RootDetail.h"

#include <QDateTime>
#include <QLocale>
#include <QUrl>

namespace vorn::logs {

namespace {

// A value that does not convert to a valid date is shown as its own text, so the row is not left
// blank.
QString dateText(const QVariant& value) {
    const QDateTime date = value.toDateTime();
    return date.isValid() ? inspectorDateText(date) : value.toString();
}

// Bytes that cannot be unarchived still give a row, reading "Unknown".
QString errorText(const QVariant& archived) {
    const Result<archive::UnarchivedError> error = archive::unarchiveError(archived.toByteArray());
    return error ? stringForError(error->error) : localizedString("Unknown");
}

} // namespace

QString inspectorDateText(const QDateTime& date) {
    if (!date.isValid()) return {};
    const QDateTime local = date.toLocalTime();
    const QLocale locale;
    // The date follows the default locale, but the time pattern is fixed: five past three in the
    // afternoon reads 15:05:00.
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(local.time(), QStringLiteral("HH:mm:ss"));
}

QList<InspectorEventRow> inspectorEventRows(const QVariantMap& details) {
    QList<InspectorEventRow> rows;
    const auto add = [&rows](const char* key, const QString& value) {
        rows.append({localizedString(key), value});
    };
    if (details.contains(QStringLiteral("Error")))
        add("Error:", errorText(details.value(QStringLiteral("Error"))));
    // The number is read wide and then narrowed to 32 bits, so a code stored as 4294967295 becomes
    // -1.
    if (const QVariant reason = details.value(QStringLiteral("DetailsReason")); reason.isValid())
        add("Reason:", stringForReason(std::int32_t(reason.toLongLong())));
    if (const QVariant id = details.value(QStringLiteral("Internal Error ID")); id.isValid())
        add("Error:", id.toString());
    if (const QVariant text = details.value(QStringLiteral("URLString")); text.isValid()) {
        const QUrl url(text.toString());
        if (url.isLocalFile())
            add("Path:", url.toLocalFile());
        else
            add("URL:", url.toString(QUrl::FullyEncoded));
    }
    if (const QVariant date = details.value(QStringLiteral("CatalogModDate")); date.isValid())
        add("Catalog Date:", dateText(date));
    const QVariant paths = details.value(QStringLiteral("Paths"));
    const QVariant dates = details.value(QStringLiteral("ModDates"));
    const bool pathList = paths.typeId() == QMetaType::QVariantList ||
                          paths.typeId() == QMetaType::QStringList;
    const bool dateList = dates.typeId() == QMetaType::QVariantList;
    if (pathList && dateList) {
        const QVariantList p = paths.toList(), d = dates.toList();
        // With three paths and two dates the rows are Path 1, Mod. Date 1, Path 2, Mod. Date 2.
        for (qsizetype i = 0; i < std::min(p.size(), d.size()); ++i) {
            rows.append({localizedFormat("Path %d:", int(i + 1)), p.at(i).toString()});
            rows.append({localizedFormat("Mod. Date %d:", int(i + 1)), dateText(d.at(i))});
        }
    } else if (pathList) {
        const QVariantList p = paths.toList();
        for (qsizetype i = 0; i < p.size(); ++i)
            rows.append({localizedFormat("Path %d:", int(i + 1)), p.at(i).toString()});
    } else if (paths.isValid()) {
        // A single value that is not a list gets one row without a number.
        add("Path:", paths.toString());
    }
    if (const QVariant root = details.value(QStringLiteral("Root")); root.isValid()) {
        const RootDetail which = rootDetail(root);
        switch (which.kind) {
        case RootDetail::Kind::Index:
            // The index counts from zero, so root 0 is shown as 1.
            add("Location:", QString::number(which.index + 1));
            break;
        case RootDetail::Kind::Archive:
            add("Location:", localizedString("Archive"));
            break;
        case RootDetail::Kind::Damaged:
            add("Location:", localizedString("[Damaged record]"));
            break;
        }
    }
    return rows;
}

} // namespace vorn::logs
