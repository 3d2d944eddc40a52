#pragma once

#include <QString>

namespace vorn::engine {

// What one kind of script adds to the common run control: the steps a run script or a batch
// takes inside a preview and a run.
class RunSteps {
public:
    virtual ~RunSteps() = default;

    // The entity of the kind's run record: "RunLog" or "BatchRunLog".
    virtual QString runLogEntityName() const = 0;
    // Before the run record is made and saved: may start work that goes on beside the save,
    // and reads what the run's start needs from the store, which then needn't wait for the
    // record's commit.
    virtual void beginNewRun() {}
    // Whether extendNewRun takes a user other than the one who started the engine.
    virtual bool takesRunAsUser() const { return false; }
    // After the run record exists: may refuse the run (a run-as user that can't be taken).
    virtual bool extendNewRun() { return true; }
    virtual bool doPreflightCheck() { return true; }
    virtual bool doPreparePreview() = 0;
    virtual bool doRun() = 0;
    // As the run ends, before its roots are flushed: may start writing the catalog beside its
    // place, which saveCatalog then takes.
    virtual void beginSavingCatalog() {}
    // The kind's own end of a run, before the common one.
    virtual void beforeEndRun(int /*endStatus*/) {}
    // Saves the kind's catalog, when it keeps one.
    virtual void saveCatalog() {}
};

} // namespace vorn::engine
