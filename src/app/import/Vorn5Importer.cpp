/*
 * Reads an old settings package and builds a run script from it. importFile() opens a panel whose
 * finished handler hands the chosen folder to importPackage(), which reads the options and decodes
 * the rules before it asks the target for a script. The helpers then fill that script in turn:
 * sides and archive, settings, actions, rules, with new objects inserted in the object context of
 * the target's shell. Options arrive as a map keyed by the old names, and a read error ends in a
 * log line and an alert.
 */
#include "app/import/Vorn5Importer.h"

#include "app/base/Alerts.h"
#include "app/base/AppShell.h"
#include "app/import/SettingsPackage.h"
#include "app/import/Vorn5CriterionImport.h"
#include "app/import/Vorn5Rules.h"
#include "app/import/VornAlias.h"
#include "app/roots/RootsFromPaths.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/store/ObjectContext.h"
#include "core/util/LocalizedString.h"
#include "core/util/Log.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>

namespace vorn::app {

namespace {

using Options = QVariantMap;

// The root of an alias: the chain of the folder it resolves to, else an unset root.
model::Root* rootForAlias(const QVariant& data, store::ObjectContext& context) {
    // A missing option gives an empty byte array here, which is too short to be an alias record,
    // so it ends as an unset root just as a vanished folder does.
    if (const std::optional<QString> path = VornAlias(data.toByteArray()).path())
        return parseNewPath(*path, true, false, context);
    return context.insertAs<model::Root>(QStringLiteral("Root"));
}

// Builds both roots afresh and hands them to the script as a new pair. A package without
// "SynchDir" reads as direction 0, which is a known direction with no master, so its two sides are
// still imported.
void importSides(const Options& options, model::RunScript& script, store::ObjectContext& context) {
    // Whatever the direction, the new script's two placeholders go: the sides take their places.
    for (store::ManagedObject* placeholder : script.toMany(u"roots"))
        context.deleteObject(placeholder);
    // Cleared first because the loop below sets a master only for directions 1 and 2; otherwise
    // the link would still point to a deleted placeholder.
    script.setToOne(u"masterRoot", nullptr);
    const int direction = options.value(QStringLiteral("SynchDir")).toInt();
    const bool known = direction >= 0 && direction <= 2;
    // By direction: the order of A and of B, and which of them is the master (-1: none).
    const int orderOfA = direction == 2 ? 1 : 0;
    // Direction 1 gives A order 0 and makes it master; direction 2 gives A order 1, B order 0 and
    // makes B master; direction 0 keeps A before B with no master.
    const int master = direction == 1 ? 0 : direction == 2 ? 1 : -1;
    QList<store::ManagedObject*> roots;
    const QString keys[] = {QStringLiteral("SourceA"), QStringLiteral("SourceB")};
    for (int side = 0; side < 2; ++side) {
        // An unknown direction reads no side: the script keeps two unset roots.
        model::Root* root = known ? rootForAlias(options.value(keys[side]), context)
                                  : context.insertAs<model::Root>(QStringLiteral("Root"));
        // B takes whichever of 0 and 1 A doesn't have, so the two orders can't collide.
        root->setValue(u"order", double(side == 0 ? orderOfA : 1 - orderOfA));
        roots << root;
        if (side == master) script.setToOne(u"masterRoot", root);
    }
    // The list itself runs A, B whatever the direction; the "order" values carry the real
    // sequence.
    script.setToMany(u"roots", roots);

    // An archive alias that doesn't resolve leaves the script's archive as it was, unlike a side,
    // which becomes an unset root. Order 2 puts the archive after the sides, which hold 0 and 1.
    if (options.contains(QStringLiteral("Archive"))) {
        const VornAlias archive(options.value(QStringLiteral("Archive")).toByteArray());
        if (const std::optional<QString> path = archive.path()) {
            model::Root* root = parseNewPath(*path, true, false, context);
            root->setValue(u"order", 2.0);
            script.setToOne(u"archive", root);
        }
    }
}

// Translates the old option values one by one. An option the package lacks is skipped, so the
// script's settings keep what they hold for it; without the has() checks a missing number would
// read as 0 and overwrite that value.
void importSettings(const Options& options, store::ManagedObject& settings) {
    const auto has = [&](const char* key) { return options.contains(QLatin1String(key)); };
    const auto number = [&](const char* key) {
        return options.value(QLatin1String(key)).toLongLong();
    };
    if (has("UseArchive")) settings.setValue(u"archivingEnabled", number("UseArchive") != 0);
    if (has("ArchMode")) {
        const qint64 mode = number("ArchMode");
        // Old mode 0 becomes 4, modes 1 to 3 keep their number, and anything else becomes 0: 2
        // stays 2, while 7 or -1 gives 0.
        settings.setValue(u"archiveMode", mode == 0 ? 4 : (mode >= 1 && mode <= 3) ? int(mode) : 0);
    }
    if (has("DelArchFolders"))
        settings.setValue(u"deleteOldArchiveFolders", number("DelArchFolders") != 0);
    if (has("DelArchFoldersDays"))
        settings.setValue(u"deleteOldArchiveFoldersDays", int(number("DelArchFoldersDays")));
    // The codes 100 and 101 run opposite ways in the two options that use them: a nonzero
    // "ConflictMode" gives 100, a nonzero "ReplaceNewerInTarget" gives 101.
    if (has("ConflictMode"))
        settings.setValue(u"sgMultMods", number("ConflictMode") != 0 ? 100 : 101);
    // Only the value 2 turns link resolving on; 0, 1 and other numbers turn it off.
    if (has("AliasMode")) settings.setValue(u"resolveLinks", number("AliasMode") == 2);
    if (has("ExtraFilesHandling")) {
        const qint64 handling = number("ExtraFilesHandling");
        // Values 1 and 2 pass through; others, including negative ones, fall back to 0.
        settings.setValue(u"extraFilesHandling", handling == 1 || handling == 2 ? int(handling) : 0);
    }
    if (has("ReplaceNewerInTarget"))
        settings.setValue(u"sgDestNewer", number("ReplaceNewerInTarget") != 0 ? 101 : 100);
    if (has("SynchronizeDeletions"))
        settings.setValue(u"synchronizeDeletions", number("SynchronizeDeletions") != 0);
}

// Makes the action that opens the file named by the alias under `key`. The caller checks that the
// key is there; the action is returned even if its alias leads nowhere, so it keeps its place in
// the list.
store::ManagedObject* openFileAction(const Options& options, const char* key,
                                     store::ObjectContext& context) {
    store::ManagedObject* action = context.insert(QStringLiteral("OpenFileAction"));
    const std::optional<QString> path =
        VornAlias(options.value(QLatin1String(key)).toByteArray()).path();
    // An alias that doesn't resolve leaves the action without a file to open.
    action->setValue(u"url", path ? QUrl::fromLocalFile(*path).toString() : QString());
    return action;
}

// Numbers the actions from 0 in list order, so the before and after lists are each counted on
// their own.
void addActions(store::ManagedObject& settings, const char* key,
                const QList<store::ManagedObject*>& actions) {
    int order = 0;
    for (store::ManagedObject* action : actions) {
        action->setValue(u"order", double(order++));
        settings.addToMany(QString::fromLatin1(key), action);
    }
}

// Collects the actions into two lists first, then attaches them. The order of the blocks below is
// the order of the after actions: opened file, power, sound. With all three they get 0, 1, 2;
// without the file, power gets 0 and sound 1.
void importActions(const Options& options, store::ManagedObject& settings,
                   store::ObjectContext& context) {
    const auto number = [&](const char* key) {
        return options.value(QLatin1String(key)).toLongLong();
    };
    const auto has = [&](const char* key) { return options.contains(QLatin1String(key)); };
    QList<store::ManagedObject*> before, after;
    // Both the switch and the alias must be present: a script remembered in the package but
    // switched off gives no action.
    if (number("RunScriptBeforeStarting") != 0 && has("BeforeStartingScript"))
        before << openFileAction(options, "BeforeStartingScript", context);
    if (number("RunScriptAfterFinishing") != 0 && has("AfterFinishingScript"))
        after << openFileAction(options, "AfterFinishingScript", context);
    const qint64 finished = number("FinishedAction");
    // The numbering is not carried over directly: old 1 becomes kind 1, old 2 becomes kind 0, and
    // other values, a missing option among them, add no action.
    if (finished == 1 || finished == 2) {
        store::ManagedObject* power = context.insert(QStringLiteral("PowerAction"));
        power->setValue(u"kind", finished == 1 ? 1 : 0);
        after << power;
    }
    if (number("PlayFinishedSound") != 0 && has("FinishedSound")) {
        store::ManagedObject* sound = context.insert(QStringLiteral("PlaySoundAction"));
        sound->setValue(u"soundName", options.value(QStringLiteral("FinishedSound")).toString());
        after << sound;
    }
    addActions(settings, "beforeActions", before);
    addActions(settings, "afterActions", after);
}

// Gives each old rule a "Rule" object with a decision tree one level deep: an AND or OR group with
// the criteria as its leaves. A rule without criteria still gets its empty group.
void importRules(const QList<Vorn5Rule>& rules, store::ManagedObject& settings,
                 store::ObjectContext& context) {
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const Vorn5Rule& old = rules.at(i);
        store::ManagedObject* rule = context.insert(QStringLiteral("Rule"));
        rule->setValue(u"order", double(i));
        rule->setValue(u"name", old.name);
        rule->setValue(u"enabled", old.active);
        rule->setValue(u"action", quint16(old.excludeIfMatch ? 1 : 0));
        store::ManagedObject* tree = context.insert(
            old.matchAllCriteria ? QStringLiteral("ANDRuleCriterion") : QStringLiteral("ORRuleCriterion"));
        // The group's class says how the criteria combine, while "matchAll" holds the old
        // both-sources flag. It has to be set before the criteria are added, as each leaf takes
        // its value from the parent.
        tree->setValue(u"matchAll", old.matchBothSources);
        rule->setToOne(u"decisionTree", tree);
        // The index is the place in the old list, so a criterion that is left out leaves a gap: if
        // the second of three is dropped, the leaves have orders 0 and 2.
        for (qsizetype j = 0; j < old.criteria.size(); ++j)
            addImportedCriterion(old.criteria.at(j), *tree, unsigned(j));
        settings.addToMany(u"rules", rule);
    }
}

} // namespace

// Returns as soon as the panel is open; the import runs later from the finished handler, and its
// resulting script is not passed back to the caller.
void Vorn5Importer::importFile() {
    QWidget* window = target_.importShell().window();
    auto* panel = new QFileDialog(window);
    // The panel has no other owner that ends it before its window goes, so it deletes itself once
    // closed.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setObjectName(QStringLiteral("importPanel"));
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    // A package is a folder to the file system: it is chosen as one.
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ReadOnly);
    panel->setLabelText(QFileDialog::Accept, localizedString("Choose"));
    panel->setNameFilter(localizedString("Vorn 5 settings") + QStringLiteral(" (*.vrnd)"));
    // The handler captures the target rather than this importer, which may be a short-lived object
    // gone by the time the user chooses. The target must outlive the panel.
    ImportTarget* target = &target_;
    QObject::connect(panel, &QDialog::finished, panel, [target, panel](int result) {
        const QStringList chosen = panel->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            Vorn5Importer(*target).importPackage(chosen.constLast());
    });
    panel->open();
}

// Answers the new script, or nullptr when there is no object context, the package can't be read or
// the target makes no script. Only the unreadable package raises an alert.
model::RunScript* Vorn5Importer::importPackage(const QString& packagePath) {
    store::ObjectContext* context = target_.importShell().managedObjectContext();
    if (!context) return nullptr;
    Result<QVariantMap> options = readSettingsPackage(packagePath);
    // Starts as a successful empty list, so a package without "RulesList" imports with no rules
    // instead of failing.
    Result<QList<Vorn5Rule>> rules = QList<Vorn5Rule>();
    if (options && options->contains(QStringLiteral("RulesList")))
        rules = readRulesList(options->value(QStringLiteral("RulesList")).toByteArray());
    // Rules are only read once the options are good, so at most one of the two results holds an
    // error; the choices on `options` below rely on that when they take the error.
    if (!options || !rules) {
        // What is wrong, naming the file, beneath the advice.
        const QString what =
            options ? QStringLiteral("The rules in “%1” can't be read: %2")
                          .arg(settingsPackageOptionsPath(packagePath), rules.error().description())
                    : options.error().description();
        logMessage(QStringLiteral("Can't import %1: %2")
                       .arg(packagePath, (options ? rules.error() : options.error()).toString()));
        target_.importShell().alerts().present(
            {localizedString("Vorn couldn't understand this file."),
             localizedString("Please ensure that it was created with the most recent version of "
                             "Vorn 5.") +
                 QStringLiteral("\n\n") + what,
             {localizedString("OK")},
             QMessageBox::Warning});
        return nullptr;
    }

    // Both reads are done by now, so a damaged package can't leave a half-filled script behind.
    model::RunScript* script = target_.newImportedScript();
    if (!script) return nullptr;
    // Only the last suffix goes: "Photos.old.vrnd" gives the name "Photos.old".
    script->setValue(u"name", QFileInfo(packagePath).completeBaseName());
    store::ManagedObject* settings = script->toOne(u"settings");
    importSides(*options, *script, *context);
    importSettings(*options, *settings);
    importActions(*options, *settings, *context);
    importRules(*rules, *settings, *context);
    target_.showImportedScript(script);
    return script;
}

} // namespace vorn::app
