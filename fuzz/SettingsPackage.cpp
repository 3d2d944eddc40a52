// The settings import: a package's "DATA.plist" (binary or XML), then what the import reads out
// of its options: the rules archive and the alias records of its folders and actions.

#include "FuzzSupport.h"

#include "app/import/SettingsPackage.h"
#include "app/import/Vorn5Rules.h"
#include "app/import/VornAlias.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::setUpOnce();
    const QString plist =
        fuzz::writeScratchFile(QStringLiteral("Import.vrnd/DATA.plist"), fuzz::bytesOf(data, size));
    Result<QVariantMap> options = app::readSettingsPackage(plist.chopped(int(sizeof("/DATA.plist")) - 1));
    if (!options) return 0;
    if (options->contains(QStringLiteral("RulesList")))
        (void)app::readRulesList(options->value(QStringLiteral("RulesList")).toByteArray());
    for (const char* key : {"SourceA", "SourceB", "Archive", "BeforeStartingScript",
                            "AfterFinishingScript"})
        (void)app::VornAlias(options->value(QLatin1String(key)).toByteArray()).recordedPath();
    return 0;
}
