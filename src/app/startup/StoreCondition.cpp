/*
 * Sorts the store file into one of the start-up conditions. inspectStore() first looks whether the
 * file exists, then has it checked, and either turns the error into a condition or compares the
 * version in the metadata with the current one. The result keeps the inspection, so that a later
 * open can build on it. conditionOfFailure() also serves errors met after the inspection, when the
 * store or its context is opened.
 */
#include "app/startup/StoreCondition.h"

#include "core/model/ModelNames.h"
#include "core/store/ObjectStore.h"
#include "core/store/OpenedStoreFile.h"
#include "core/store/StoreError.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

namespace vorn::app {

namespace {
// Stands in when the metadata holds no version, so such a store ranks as format 0.
const QString kUnstampedVersion = QStringLiteral("Scripts_v0");
} // namespace

std::optional<int> scriptsFormatNumber(const QString& version) {
    // At most nine digits, so the largest number, 999999999, fits an int. Leading zeros are
    // refused: "Scripts_v0" and "Scripts_v12" pass, "Scripts_v07" doesn't.
    static const QRegularExpression pattern(QStringLiteral("^Scripts_v(0|[1-9][0-9]{0,8})$"));
    const QRegularExpressionMatch match = pattern.match(version);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

StoreCondition conditionOfFailure(const Error& error) {
    // Codes have a meaning only within their domain, so the domain is tested before the code.
    if (error.domain() != errorDomain::vorn) return StoreCondition::Unreadable;
    switch (error.code()) {
    case store::kStoreBusy:
        return StoreCondition::Busy;
    case store::kStoreNotAStore:
    case store::kStoreSchemaMismatch:
        return StoreCondition::Damaged;
    default:
        return StoreCondition::Unreadable;
    }
}

StoreInspection inspectStore(const QString& storePath) {
    StoreInspection inspection;
    if (!QFileInfo::exists(storePath)) return inspection;
    store::StoreOptions options;
    if (::geteuid() == 0) {
        auto file =
            store::OpenedStoreFile::open(storePath, store::OpenedStoreFile::Access::ReadWrite);
        if (!file) {
            inspection.condition = StoreCondition::Unreadable;
            inspection.error = file.error();
            return inspection;
        }
        options.openedFile = std::move(file).value();
    }
    auto inspected = store::ObjectStore::inspect(storePath, std::move(options));
    if (!inspected) {
        const Error& error = inspected.error();
        inspection.condition = conditionOfFailure(error);
        // A reader is refused writing only when the rollback journal beside the store is one
        // SQLite can't read either (a journal left by a crash is read back without writing).
        if (error.domain() == errorDomain::vorn && error.code() == store::kStoreReadOnly &&
            QFileInfo::exists(storePath + QStringLiteral("-journal")))
            inspection.condition = StoreCondition::Damaged;
        inspection.error = error;
        return inspection;
    }
    // Read before the next line moves the inspection away.
    inspection.version = inspected->metadata().value(store::kStoreVersionKey, kUnstampedVersion);
    inspection.file = std::move(inspected).value();
    const std::optional<int> format = scriptsFormatNumber(inspection.version);
    // The model's own name must have the form "Scripts_vN", since the result is used without a
    // test. An unknown name in the file gives Damaged with no error set, by which StoreOpening
    // tells it from a corrupt file.
    const int current = *scriptsFormatNumber(model::kScriptsModelName);
    if (!format)
        inspection.condition = StoreCondition::Damaged;
    else if (*format == current)
        inspection.condition = StoreCondition::Current;
    else if (*format < current)
        inspection.condition = StoreCondition::Older;
    else
        inspection.condition = StoreCondition::Newer;
    return inspection;
}

} // namespace vorn::app
