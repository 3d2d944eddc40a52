#pragma once

#include "core/util/Result.h"

#include <QString>

namespace vorn::model {
class RunScript;
class Script;
} // namespace vorn::model

namespace vorn::app {

class AppShell;

// Where an imported script goes: the application (its store, window and alerts) that makes a new
// run script, and shows and selects it once it is filled. The delegate with the main window is
// one; the importer knows it only through this, so the import sits below the delegate.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;
    virtual AppShell& importShell() = 0;
    virtual model::RunScript* newImportedScript() = 0;
    virtual void showImportedScript(model::Script* script) = 0;
};

// Turns a settings package of Vorn 5 (a folder "<name>.vrnd") into a new run script: its two
// sides and archive folder as roots, its options as settings, its before and after actions and
// its rules. The script is shown and selected in the main window; the usual saving stores it.
//
// The sides take their places by the package's direction, the master side first. A side whose
// alias doesn't resolve becomes an unset root in its place (the master's place too, so that a
// backup stays a backup), never a placeholder of the new script nor a guess.
class Vorn5Importer {
public:
    explicit Vorn5Importer(ImportTarget& target) : target_(target) {}

    // The menu command: asks for a package in an open panel on the main window, then imports it.
    void importFile();
    // Imports the package; a package that can't be read (its options, a version other than 7,
    // its rules) is put to the user in an alert that says what is wrong with which file, and
    // nothing is made.
    model::RunScript* importPackage(const QString& packagePath);

private:
    ImportTarget& target_;
};

} // namespace vorn::app
