/*
 * Takes a store from its stamped version to the current one through a series of steps between
 * versions. The ordered version list drives it: a version's index picks the step and gives the
 * number of stages. Each step opens the store path afresh and swaps its result in there, so the
 * next one finds the converted file in the same place. A failure returns at once, and the steps
 * already finished stay in effect.
 */
#include "app/migration/GenericCopySteps.h"
#include "app/migration/MigrationErrors.h"
#include "app/migration/UpdateScripts.h"
#include "app/migration/UpdateScripts_v0_v1.h"
#include "app/migration/UpdateScripts_v2_v3.h"
#include "app/migration/UpdateScripts_v3_v4.h"
#include "app/migration/UpdateScripts_v6_v7.h"
#include "core/model/ModelNames.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

namespace vorn::app {

namespace {

// The position of a name is the case number in stepFrom(), so the order must not change and a new
// version goes at the end with a case for the one before it.
const QStringList& chainVersions() {
    static const QStringList versions = {QStringLiteral("Scripts_v0"), QStringLiteral("Scripts_v1"),
                                         QStringLiteral("Scripts_v2"), QStringLiteral("Scripts_v3"),
                                         QStringLiteral("Scripts_v4"), QStringLiteral("Scripts_v5"),
                                         QStringLiteral("Scripts_v6"), model::kScriptsModelName};
    return versions;
}

} // namespace

// An unknown version has index -1 and the current one index 7; both reach the default.
std::unique_ptr<UpdateScripts> UpdateScripts::stepFrom(const QString& version) {
    switch (chainVersions().indexOf(version)) {
    case 0:
        return std::make_unique<UpdateScripts_v0_v1>();
    case 1:
        return std::make_unique<UpdateScripts_v1_v2>();
    case 2:
        return std::make_unique<UpdateScripts_v2_v3>();
    case 3:
        return std::make_unique<UpdateScripts_v3_v4>();
    case 4:
        return std::make_unique<UpdateScripts_v4_v5>();
    case 5:
        return std::make_unique<UpdateScripts_v5_v6>();
    case 6:
        return std::make_unique<UpdateScripts_v6_v7>();
    default:
        return nullptr;
    }
}

Status UpdateScripts::runChain(const QString& storePath, const QString& storeVersion,
                               MigrationProgress& progress) {
    return runChainWithSteps(storePath, storeVersion, progress, &UpdateScripts::stepFrom);
}

Status UpdateScripts::runChainWithSteps(const QString& storePath, const QString& storeVersion,
                                        MigrationProgress& progress, const StepFactory& makeStep) {
    QString version = storeVersion.isEmpty() ? chainVersions().first() : storeVersion;
    const qsizetype first = chainVersions().indexOf(version);
    // Refused before any step exists, so the store file is not touched.
    if (first < 0) {
        logMessage(QStringLiteral("Unknown store version string..."));
        return Error::vorn(kMigrationUnknownVersion,
                           QStringLiteral("71B3F0D8-4E62-4A9C-8D25-0F6E1B7C93A4"),
                           QStringLiteral("Unknown store version string \"%1\"").arg(version))
            .with(QStringLiteral("version"), version);
    }
    // From "Scripts_v5", at index 5 of 8 versions, this gives 8 - 1 - 5 = 2 stages. The current
    // version gives 0, and the loop below is skipped with success.
    const int stageCount = int(chainVersions().size() - 1 - first);
    for (int stage = 1; version != model::kScriptsModelName; ++stage) {
        std::unique_ptr<UpdateScripts> step = makeStep(version);
        if (!step) {
            logMessage(QStringLiteral("Unknown store version string..."));
            return Error::vorn(kMigrationUnknownVersion,
                               QStringLiteral("2F8A61C5-B7D0-4E39-A1F4-6C05D9E2B718"),
                               QStringLiteral("No step converts from \"%1\"").arg(version))
                .with(QStringLiteral("version"), version);
        }
        progress.stageBegan(stage, stageCount,
                            localizedObjectFormat("Upgrading scripts from %@ to %@",
                                                  {step->oldVersion(), step->newVersion()}));
        if (Status opened = step->open(storePath); !opened.ok()) return opened;
        if (Status done = step->doUpdate(); !done.ok()) return done;
        // Told only once the step has succeeded, since only then has the converted store without
        // these scripts taken its place.
        for (const Error& refusal : step->refusedScripts())
            progress.scriptRefused(refusal);
        // The step itself says which version was reached, and the next step is chosen by that.
        version = step->newVersion();
    }
    return {};
}

} // namespace vorn::app
