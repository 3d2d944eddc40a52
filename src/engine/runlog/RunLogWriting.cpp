#include "engine/runlog/RunLogWriting.h"

#include "core/archive/ErrorArchive.h"
#include "core/archive/PropertyListEncoding.h"
#include "core/codes/ErrorDomains.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Severity.h"
#include "core/model/BatchScript.h"
#include "core/model/Script.h"
#include "core/model/Settings.h"
#include "core/store/ObjectContext.h"
#include "core/store/ObjectStore.h"
#include "core/util/InternalError.h"
#include "core/util/Log.h"
#include "engine/base/RunControlled.h"
#include "engine/items/ConcreteItem.h"
#include "engine/runlog/DetailsForArchive.h"
#include "engine/runlog/LiveLogText.h"
#include "engine/runlog/RelativePath.h"
#include "engine/runlog/RunLogFormat.h"

#include <cerrno>
#include <limits>
#include <unistd.h>
#include <utility>

namespace vorn::engine {

using namespace runlog;

namespace {

const QString kErrorKey = QStringLiteral("Error");
const QString kPathsKey = QStringLiteral("Paths");

// An OSStatus "no such volume" under an item: the volume went away during the run.
constexpr int kNoSuchVolume = -35;

// Whether two details dictionaries encode alike: the same keys, each value of the same plain
// type (a number, a flag or a string) and equal. Anything else counts as different.
bool encodeAlike(const QVariantMap& a, const QVariantMap& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.cbegin(), j = b.cbegin(); i != a.cend(); ++i, ++j) {
        const QMetaType type = i.value().metaType();
        switch (type.id()) {
        case QMetaType::Bool:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::QString:
            break;
        default:
            return false;
        }
        if (i.key() != j.key() || j.value().metaType() != type || i.value() != j.value())
            return false;
    }
    return true;
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), std::size_t(bytes.size())};
}

// The byte length of ".." climbs followed by a descent, joined by "/".
std::size_t encodedLength(std::size_t climbs, std::size_t descent) {
    if (climbs == 0) return descent;
    return 3 * climbs - 1 + (descent ? descent + 1 : 0);
}

void appendClimbs(std::string& out, std::size_t climbs) {
    for (std::size_t i = 0; i < climbs; ++i)
        out.append(i ? "/.." : "..");
}

// Gathered entries are written once this much has gathered, or at the latest after the period.
constexpr std::size_t kGatheredBytes = 64 * 1024;
constexpr std::chrono::milliseconds kFlushPeriod{250};
// Details gathered beyond this while their file refuses writes are given up (offset 0).
constexpr std::size_t kMaxGatheredDetails = 4 * 1024 * 1024;

} // namespace

RunLogWriting::RunLogWriting() = default;

RunLogWriting::~RunLogWriting() {
    // The context may be tearing the record down.
    finishWriting();
}

void RunLogWriting::finishWriting() {
    flusher_.stop();
    try {
        if (entryOpen_ && logFile_.isOpen()) writeOpenEntry(Write::Now);
        flushGathered();
    } catch (...) {
        logMessage(QStringLiteral("Couldn't write the last run-log entry of %1").arg(uuid()));
    }
}

std::optional<FileOwner> RunLogWriting::storeOwner() const {
    if (!context() || !context()->store()) return std::nullopt;
    return ownerOfFile(context()->store()->path());
}

bool RunLogWriting::openLogFileAndWriteHeader() {
    const std::lock_guard lock(filesMutex_);
    VORN_ASSERT(!logFile_.isOpen(), "Told to open log file when already open");
    const Result<QString> path = logFilePath();
    if (!path) {
        logMessage(
            QStringLiteral("couldn't open file %1 (%2)").arg(path.error().toString()).arg(0));
        return false;
    }
    if (!logFile_.create(path.value(), storeOwner())) {
        logMessage(QStringLiteral("couldn't open file %1 (%2)").arg(path.value()).arg(errno));
        return false;
    }
    std::string header;
    appendLittleEndian(header, kLogMagic);
    appendLittleEndian(header, std::uint64_t(0)); // run-level details: none
    const AppendOnlyFile::Outcome written = logFile_.append({header});
    if (!written.ok) {
        logMessage(written.bytesWritten < sizeof(kLogMagic)
                       ? QStringLiteral("Couldn't write magic number to log file")
                       : QStringLiteral("Couldn't write run details offset to log file"));
        logFile_.close();
        return false;
    }
    return true;
}

quint64 RunLogWriting::logDetailsDictionary(const std::optional<QVariantMap>& details) {
    return detailsRecord(details, Write::Now);
}

bool RunLogWriting::openDetailsFile() {
    const Result<QString> path = detailsFilePath();
    if (!path || !detailsFile_.create(path.value(), storeOwner())) {
        logMessage(QStringLiteral("Couldn't open details file at: %1 (%2)")
                       .arg(path ? path.value() : path.error().toString())
                       .arg(path ? errno : 0));
        return false;
    }
    std::string magic;
    appendLittleEndian(magic, kDetailsMagic);
    if (!detailsFile_.append({magic}).ok) {
        logMessage(QStringLiteral("Couldn't write magic number to details file"));
        detailsFile_.close();
        return false;
    }
    return true;
}

quint64 RunLogWriting::detailsRecord(const std::optional<QVariantMap>& details, Write when) {
    if (!details) return 0;
    // Most entries of a run carry the same few details (a copy forced by its folder, say):
    // the last dictionary's form is kept and written again without encoding it anew.
    Result<QByteArray> plist = QByteArray();
    if (lastDetails_ && encodeAlike(*lastDetails_, *details)) {
        plist = lastDetailsPlist_;
    } else {
        plist = archive::binaryPlistFromMap(detailsForArchive(*details));
        if (!plist) {
            logMessage(QStringLiteral("Couldn't serialize details dictionary: %1")
                           .arg(plist.error().toString()));
            return 0;
        }
        lastDetails_ = *details;
        lastDetailsPlist_ = *plist;
    }
    if (std::uint64_t(plist->size()) > std::numeric_limits<std::uint32_t>::max()) {
        logMessage(QStringLiteral("Couldn't serialize details dictionary: %1 bytes are too many")
                       .arg(plist->size()));
        return 0;
    }

    const std::lock_guard lock(filesMutex_);
    if (!detailsFile_.isOpen() && !openDetailsFile()) return 0;

    std::string length;
    appendLittleEndian(length, std::uint32_t(plist->size()));
    const std::uint64_t offset = detailsFile_.stage({length, view(plist.value())});
    // Gathered records are written before any entry that names them; one asked for on its own
    // is written now, and so are records that gather while their file refuses writes.
    if (when == Write::WhenDue && detailsFile_.stagedSize() < kMaxGatheredDetails) return offset;
    const AppendOnlyFile::Outcome written = detailsFile_.flushStaged();
    if (!written.ok) {
        detailsFile_.unstage(offset);
        logMessage(written.bytesWritten < offset - written.offset + length.size()
                       ? QStringLiteral("Couldn't write: sizeof(detailsData)")
                       : QStringLiteral("Couldn't write: data(detailsData)"));
        return 0;
    }
    return offset;
}

bool RunLogWriting::flushGathered() {
    const std::lock_guard lock(filesMutex_);
    // Details first: an entry on disk never names a record that isn't.
    if (detailsFile_.stagedSize() > 0 && !detailsFile_.flushStaged().ok) return false;
    return logFile_.stagedSize() == 0 || logFile_.flushStaged().ok;
}

void RunLogWriting::flushGatheredFromTimer() {
    // A failure is left for the run's own thread, which reports it and drops what it must.
    (void)flushGathered();
}

void RunLogWriting::startEntryHead(std::string_view path, quint8 action, quint64 detailsOffset) {
    appendLittleEndian(entryHead_, std::uint16_t(path.size()));
    entryHead_.append(path);
    entryHead_.push_back(char(action));
    appendLittleEndian(entryHead_, std::uint64_t(detailsOffset));
}

void RunLogWriting::beginLogEntry(const std::optional<QString>& subpath, quint8 action,
                                  const QVariantMap& details) {
    if (beforeEntry_) {
        // Whatever it writes begins entries of its own, without calling it again.
        std::function<void()> before = std::exchange(beforeEntry_, nullptr);
        before();
        beforeEntry_ = std::move(before);
    }
    if (entryOpen_) {
        // After a failed write the entry is tried once more now, and dropped if that fails too.
        if (writeOpenEntry(writeFailed_ ? Write::Now : Write::WhenDue)) entryOpen_ = false;
        if (entryOpen_) {
            // It never reached the file: the next path must be relative to what the file holds.
            logMessage(QStringLiteral("Dropping a run-log entry that couldn't be written"));
            lastSubpath_ = subpathBeforeEntry_;
            entryOpen_ = false;
        }
    }
    entryHead_.clear();
    entryEvents_.clear();
    entryEventCount_ = 0;
    entryAction_ = action;
    entryIsGlobal_ = !subpath;
    currentSubpath_ = subpath;
    liveLogHeaderPending_ = false;
    const std::optional<QVariantMap> entryDetails =
        details.isEmpty() ? std::nullopt : std::optional(details);

    if (subpath) {
        QByteArray utf8 = subpath->toUtf8();
        if (std::size_t(utf8.size()) > kMaxPathBytes) {
            refuseLongPath(*subpath, action, details);
            return;
        }
        const RelativePath rel = relativePath(view(utf8), view(lastSubpath_));
        // A climb too long for one path goes first, as entries that only move (folder action,
        // no events): readers only step up through items they already have.
        std::size_t climbs = rel.climbs;
        constexpr std::size_t kClimbsPerEntry = (kMaxPathBytes + 1) / 3;
        while (encodedLength(climbs, rel.descent.size()) > kMaxPathBytes) {
            const std::size_t step = std::min(climbs, kClimbsPerEntry);
            pathScratch_.clear();
            appendClimbs(pathScratch_, step);
            startEntryHead(pathScratch_, kDirectoryAction, 0);
            entryHead_.push_back(0); // no events
            climbs -= step;
        }
        // Leaving a folder (more than a step to a sibling) ends its entries: what gathered in
        // it is written.
        if (rel.climbs > 1 || (rel.climbs == 1 && rel.descent.empty())) (void)flushGathered();
        pathScratch_.clear();
        appendClimbs(pathScratch_, climbs);
        if (climbs && !rel.descent.empty()) pathScratch_.push_back('/');
        pathScratch_.append(rel.descent);
        // Staying at the previous item is "."; an empty path would read as an entry of the run.
        if (pathScratch_.empty()) pathScratch_.push_back(kStayHere);
        subpathBeforeEntry_ = std::move(lastSubpath_);
        lastSubpath_ = std::move(utf8);
        startEntryHead(pathScratch_, action, detailsRecord(entryDetails, Write::WhenDue));
    } else {
        subpathBeforeEntry_ = lastSubpath_;
        startEntryHead({}, action, detailsRecord(entryDetails, Write::WhenDue));
    }
    entryOpen_ = true;

    if (logToLiveLogString()) {
        liveLogHeader_ = logStringForSubpath(subpath, action);
        if (action == kDirectoryAction)
            liveLogHeaderPending_ = true;
        else
            *liveLog_ += liveLogHeader_;
    }
    // An item entry is a success until its first event says otherwise.
    entryCountsAsSuccess_ = action != kErrorAction && action != kDirectoryAction;
    if (entryCountsAsSuccess_) ++eventCounts_[severity::kSuccess];
}

void RunLogWriting::refuseLongPath(const QString& subpath, quint8 action,
                                   const QVariantMap& details) {
    // Never cut short, which would name another item: the entry becomes one of the run, holding
    // an internal error that names the path, and the item's own events follow in it.
    subpathBeforeEntry_ = lastSubpath_;
    entryIsGlobal_ = true;
    entryAction_ = kErrorAction;
    startEntryHead(
        {}, kErrorAction,
        detailsRecord(details.isEmpty() ? std::nullopt : std::optional(details), Write::WhenDue));
    entryOpen_ = true;
    entryCountsAsSuccess_ = false;
    if (logToLiveLogString()) *liveLog_ += logStringForSubpath(subpath, action);
    const Error tooLong = Error::vorn(3, QStringLiteral("A37862A1-C394-47FF-A068-76DF2087A0E1"),
                                      QStringLiteral("The item's path is too long for the run log"))
                              .with(QStringLiteral("pathBytes"), subpath.toUtf8().size());
    eventWithEventCode(event::kInternalError, tooLong, {{kPathsKey, QStringList{subpath}}});
}

void RunLogWriting::continueFullEntry() {
    // The count is one byte: a full entry is written and its item's further events go on in an
    // entry that stays at the item with the folder action, which changes nothing the item has.
    if (writeOpenEntry(Write::WhenDue)) {
        subpathBeforeEntry_ = lastSubpath_; // the file's reader now stands at this entry's item
        entryHead_.clear();
        if (entryIsGlobal_) {
            startEntryHead({}, entryAction_, 0);
        } else {
            entryAction_ = kDirectoryAction;
            const char stay = kStayHere;
            startEntryHead({&stay, 1}, kDirectoryAction, 0);
        }
    } else {
        // Its head is kept, so the events that follow still name the right item.
        logMessage(QStringLiteral("Dropping %1 run-log events that couldn't be written")
                       .arg(entryEventCount_));
    }
    entryEvents_.clear();
    entryEventCount_ = 0;
}

void RunLogWriting::eventWithEventCode(qint32 code, const std::optional<Error>& error,
                                       const QVariantMap& details) {
    VORN_ASSERT(entryOpen_, "-[RunLog eventWithEventCode:details:] called outside of a log entry");
    if (entryEventCount_ == kMaxEventsPerEntry) continueFullEntry();

    std::uint16_t writtenCode = std::uint16_t(code);
    if (code < 0 || code > std::numeric_limits<std::uint16_t>::max()) {
        // Cut to 16 bits it would read as some other event.
        logMessage(
            QStringLiteral("Event code %1 doesn't fit the run log; written as an internal error")
                .arg(code));
        writtenCode = event::kInternalError;
    }
    QVariantMap eventDetails = details;
    if (error) eventDetails.insert(kErrorKey, archive::archiveError(*error));
    const quint64 detailsOffset =
        eventDetails.isEmpty() ? 0 : detailsRecord(eventDetails, Write::WhenDue);

    appendLittleEndian(entryEvents_, writtenCode);
    appendLittleEndian(entryEvents_, error ? errorDomainCodeForDomainString(error->domain())
                                           : errorDomainCode::kNone);
    appendLittleEndian(entryEvents_, std::int32_t(error ? error->code() : 0));
    appendLittleEndian(entryEvents_, std::uint64_t(detailsOffset));
    ++entryEventCount_;

    const std::uint8_t severity = severityForEventCode(writtenCode);
    VORN_ASSERT(severity <= severity::kError, "Invalid severity returned!");
    ++eventCounts_[severity];
    if (entryCountsAsSuccess_) {
        --eventCounts_[severity::kSuccess];
        entryCountsAsSuccess_ = false;
    }

    if (logToLiveLogString()) {
        if (liveLogHeaderPending_) {
            *liveLog_ += liveLogHeader_;
            liveLogHeaderPending_ = false;
        }
        *liveLog_ += logStringForEventCode(writtenCode, eventDetails);
    }

    if (error && currentSubpath_ && error->domain() == errorDomain::osStatus &&
        error->code() == kNoSuchVolume)
        if (model::Script* script = parentScript())
            if (RunControlled* controlled = runControlledOf(*script))
                controlled->volumeDisappeared(*error);
}

bool RunLogWriting::writeOpenEntry(Write when) {
    const std::lock_guard lock(filesMutex_);
    if (!logFile_.isOpen() && !openLogFileAndWriteHeader()) return false;
    const char count = char(entryEventCount_);
    const std::uint64_t start = logFile_.stage({entryHead_, {&count, 1}, entryEvents_});
    if (when == Write::WhenDue && logFile_.stagedSize() < kGatheredBytes) {
        if (!flusher_.isRunning())
            flusher_.start(kFlushPeriod, [this] { flushGatheredFromTimer(); });
        return true;
    }
    // Details first, so that no entry on disk names a record that isn't.
    if (detailsFile_.stagedSize() > 0) {
        const AppendOnlyFile::Outcome details = detailsFile_.flushStaged();
        if (!details.ok) {
            writeFailed_ = true;
            logFile_.unstage(start);
            logMessage(QStringLiteral("Couldn't write: data(detailsData)"));
            return false;
        }
    }
    const AppendOnlyFile::Outcome written = logFile_.flushStaged();
    writeFailed_ = !written.ok;
    if (written.ok) return true;
    // The entry goes back out; what gathered before it stays for the next write.
    logFile_.unstage(start);
    reportFailedEntry(written, start);
    return false;
}

void RunLogWriting::reportFailedEntry(const AppendOnlyFile::Outcome& written,
                                      std::uint64_t entryStart) {
    const std::uint64_t landed = written.offset + written.bytesWritten;
    if (landed < entryStart + entryHead_.size())
        logMessage(QStringLiteral("Couldn't write: log entry head"));
    else if (landed == entryStart + entryHead_.size())
        logMessage(QStringLiteral("Couldn't write: num events"));
    else
        logMessage(QStringLiteral("Couldn't write: log entry events"));
}

void RunLogWriting::endLogEntry() {
    if (!entryOpen_) {
        (void)flushGathered();
        return;
    }
    if (!writeOpenEntry(Write::Now)) return;
    entryOpen_ = false;
    entryHead_.clear();
    entryEvents_.clear();
}

void RunLogWriting::endRun() {
    endLogEntry();
    flusher_.stop();
    if (geteuid() == 0) {
        const std::lock_guard lock(filesMutex_);
        const std::optional<FileOwner> owner = storeOwner();
        logFile_.setOwnerAndMode(owner);
        detailsFile_.setOwnerAndMode(owner);
    }
    setEventCounts(eventCounts_[severity::kSuccess], eventCounts_[severity::kWarning],
                   eventCounts_[severity::kError]);
    RunLog::endRun();
}

quint32 RunLogWriting::numEventsWithSeverity(int severity) const {
    return severity >= 0 && severity <= severity::kError ? eventCounts_[std::size_t(severity)] : 0;
}

bool RunLogWriting::logToLiveLogString() {
    if (liveLog_) return true;
    if (liveLogDecided_) return false;
    liveLogDecided_ = true;
    const model::Script* script = parentScript();
    if (!script) return false;
    QList<const model::Settings*> settings{script->settings()};
    for (const model::BatchScript* batch : script->enclosingBatchScripts())
        settings.append(batch->settings());
    for (const model::Settings* s : settings) {
        if (!s) continue;
        for (const store::ManagedObject* action : s->toMany(u"afterActions"))
            if (action->isKindOf(u"MailLogAction")) {
                liveLog_ = QString();
                return true;
            }
    }
    return false;
}

std::optional<QString> RunLogWriting::liveLogString() const {
    return liveLog_;
}

} // namespace vorn::engine
