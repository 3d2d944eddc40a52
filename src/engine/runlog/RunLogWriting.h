#pragma once

#include "core/model/RunLog.h"
#include "engine/runlog/AppendOnlyFile.h"
#include "engine/runlog/PeriodicTask.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vorn::model {
class Root;
}

namespace vorn::engine {

class ConcreteItem;

// The engine's class for the entity "RunLog": writes the run's run-log file and details file
// (docs/run-log-format.md), counts the run's events by severity and keeps the live log that a
// mailed summary needs. Only the run's worker thread calls it.
//
// An entry is open from beginLogEntry until the next one, endRun or destruction. Closed entries
// and the details records they name are gathered and written together, details first, with
// one write per file: when some 64 KiB have gathered, when a folder's entries end, at the end
// of the run, and every quarter second on a thread of its own, so that a reader following the
// live run sees each entry soon, and whole. Write failures are logged and never stop the run;
// its events still count.
//
// The run's archive folder (`currentArchiveFolder`, `archiveSubfolderWithSubpath`) needs the
// engine's concrete items and joins this class with them: it names the folder with
// archiveFolderName() (ArchiveFolderName.h), records it with setArchiveURL(), and reports a
// folder it can't find or make as event 16 in a global entry (logGlobalEvent).
class RunLogWriting : public model::RunLog {
public:
    RunLogWriting();
    ~RunLogWriting() override;

    // Creates (or truncates) the run-log file, mode 0700 and the store file's owner, and writes
    // its 12-byte header. False, logged, when the file can't be opened or written. Opening a
    // file that is open already is a programming error.
    bool openLogFileAndWriteHeader();
    // Writes a details record at once (the details file is made on the first one) and answers
    // its offset; 0 for no dictionary and when nothing could be written.
    quint64 logDetailsDictionary(const std::optional<QVariantMap>& details);

    // Called as an entry begins, before anything of it is written (and not again while it runs),
    // so that what the run still owes the log comes first: the run finishes the copies and
    // folders still under way before anyone else's entry. Empty: none. Answers the call it
    // replaces, for whoever replaces it for a while to put it back.
    std::function<void()> setBeforeEntry(std::function<void()> before) {
        return std::exchange(beforeEntry_, std::move(before));
    }

    // Closes the open entry and opens one for the item at subpath (relative to the roots, "" for
    // the top item), or without subpath for the run as a whole. Empty details mean none.
    void beginLogEntry(const std::optional<QString>& subpath, quint8 action,
                       const QVariantMap& details = {}) override;
    // Adds an event to the open entry; its error is archived under "Error" in its details. An
    // event outside an entry is a programming error.
    void eventWithEventCode(qint32 code, const std::optional<Error>& error = std::nullopt,
                            const QVariantMap& details = {}) override;
    // Writes the open entry, if any, and everything gathered before it. On a failed write the
    // entry stays open (the file is cut back) and is tried once more when the next entry begins.
    void endLogEntry() override;

    // Closes the open entry, gives the files their owner again when running as root, stores the
    // counts as final and sets the end time. The files stay open until the record goes away.
    void endRun() override;
    // What the record's going away does to its files: writes the open entry, if its file is
    // open, and everything gathered. Nothing here reaches for the context.
    void finishWriting();
    // Events of severity 0, 1 or 2 so far (an item entry without events counts as one success).
    quint32 numEventsWithSeverity(int severity) const override;

    // Whether the live log is kept: decided once, from whether the script, or a batch that
    // encloses it, has a mail-the-log after-action.
    bool logToLiveLogString();
    std::optional<QString> liveLogString() const override;

    // The run's archive folder in the script's archive root, named by the archive mode, found
    // or made on first use and then kept. Null when it can't be had: reported as event 16 in a
    // global entry (an item entry that was open is opened again after it), and tried again on
    // the next call.
    ConcreteItem* currentArchiveFolder();
    // The folder inside the archive folder that mirrors `subpath` (native bytes, relative to the
    // roots) of the top-level root `root`, made where missing with the attributes of the root's
    // folder at the same place. Without an archive folder, or when the root has no object, the
    // run ends (fatal error).
    Result<std::unique_ptr<ConcreteItem>> archiveSubfolderWithSubpath(const QByteArray& subpath,
                                                                      model::Root& root);

private:
    Result<std::unique_ptr<ConcreteItem>> findOrMakeArchiveFolder();
    void reportArchiveFolderFailure(const Error& error);
    enum class Write { Now, WhenDue };
    bool writeOpenEntry(Write when);
    quint64 detailsRecord(const std::optional<QVariantMap>& details, Write when);
    bool openDetailsFile();
    bool flushGathered();
    void flushGatheredFromTimer();
    void reportFailedEntry(const AppendOnlyFile::Outcome& written, std::uint64_t entryStart);
    void startEntryHead(std::string_view path, quint8 action, quint64 detailsOffset);
    void continueFullEntry();
    void refuseLongPath(const QString& subpath, quint8 action, const QVariantMap& details);
    std::optional<FileOwner> storeOwner() const;

    // The two files are shared with the flushing thread, under the lock.
    mutable std::recursive_mutex filesMutex_;
    AppendOnlyFile logFile_;
    AppendOnlyFile detailsFile_;
    PeriodicTask flusher_;

    QByteArray lastSubpath_;        // UTF-8 subpath of the last item entry
    QByteArray subpathBeforeEntry_; // lastSubpath_ before the open entry, for when it is dropped
    std::string pathScratch_;
    // The last details dictionary written and its encoded form.
    std::optional<QVariantMap> lastDetails_;
    QByteArray lastDetailsPlist_;
    std::optional<QString> currentSubpath_;
    bool entryOpen_ = false;
    bool writeFailed_ = false;   // the last write of an entry failed
    bool entryIsGlobal_ = false; // written without a path, whether or not it has a subpath
    std::string entryHead_;
    std::string entryEvents_;
    quint8 entryEventCount_ = 0;
    quint8 entryAction_ = 0;
    bool entryCountsAsSuccess_ = false; // an item entry that has no event yet

    std::array<quint32, 3> eventCounts_{};

    bool liveLogDecided_ = false;
    std::optional<QString> liveLog_;
    QString liveLogHeader_; // header line of the open entry
    bool liveLogHeaderPending_ =
        false; // a folder entry shows its header only before its first event

    std::unique_ptr<ConcreteItem> archiveFolder_;
    std::function<void()> beforeEntry_;
};

} // namespace vorn::engine
