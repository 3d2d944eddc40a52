#include "logs/reader/RunLogLoad.h"

#include "core/codes/EventCodes.h"
#include "core/util/Log.h"
#include "core/util/NameBytes.h"
#include "core/util/UniqueFd.h"
#include "engine/runlog/RunLogFormat.h"
#include "logs/reader/Event.h"
#include "logs/reader/LogFilter.h"
#include "logs/reader/RunLogReading.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace vorn::logs {

namespace format = engine::runlog;

namespace {

// Files of the first format: no run-level details offset, no item details offset, 11-byte
// events with a 32-bit details offset.
constexpr std::uint32_t kVersion1Magic = 0x00AEBF01;
constexpr std::size_t kVersion1EventSize = 11;

constexpr auto kOpenRetryPause = std::chrono::milliseconds(500);
constexpr auto kEndOfFilePause = std::chrono::milliseconds(250);
constexpr std::uint32_t kReloadEvery = 1000;

template <typename T> T littleEndian(const unsigned char* bytes) {
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::make_unsigned_t<T>(bytes[i]) << (8 * i);
    return static_cast<T>(value);
}

} // namespace

RunLogLoad::RunLogLoad(RunLogReading* owner, QString logPath, bool parentWasSynch, bool inProgress)
    : owner_(owner), logPath_(std::move(logPath)), parentWasSynch_(parentWasSynch),
      root_(items_.make(*this)), inProgress_(inProgress) {}

RunLogLoad::~RunLogLoad() {
    if (thread_.joinable()) thread_.detach();
}

void RunLogLoad::start(const std::shared_ptr<RunLogLoad>& load) {
    // The thread keeps the load alive for as long as it runs.
    load->thread_ = std::thread([load] {
        load->run();
        {
            std::lock_guard locked(load->doneMutex_);
            load->threadDone_ = true;
        }
        load->doneChanged_.notify_all();
    });
}

void RunLogLoad::stop(std::chrono::milliseconds patience) {
    cancel_->cancel();
    if (!thread_.joinable()) return;
    std::unique_lock locked(doneMutex_);
    if (doneChanged_.wait_for(locked, patience, [this] { return threadDone_; })) {
        locked.unlock();
        thread_.join();
    } else {
        logMessage(QStringLiteral("The reader of %1 didn't stop in time; it ends on its own")
                       .arg(logPath_));
        thread_.detach();
    }
}

void RunLogLoad::refresh() {
    // The main thread may be waiting for the tree while the reader waits for it.
    treeLock_.release();
    RunLogReading* owner = owner_;
    cancel_->callAndWait(owner, [owner] { owner->refreshFromStoreAndSetInProgress(); });
}

bool RunLogLoad::pause() {
    treeLock_.release();
    return cancel_->sleepFor(kEndOfFilePause);
}

void RunLogLoad::run() {
    cursor_ = root_;
    Ending ending;
    try {
        ending = readFile();
    } catch (const std::exception& e) {
        ending = corrupt(QStringLiteral("Exception thrown %1").arg(QString::fromUtf8(e.what())));
    }
    treeLock_.finish();
    finish(ending);
}

RunLogLoad::Ending RunLogLoad::readFile() {
    const QByteArray path = QFile::encodeName(logPath_);
    UniqueFd fd(path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_CLOEXEC));
    int openError = path.isEmpty() ? ENOENT : errno;
    while (!fd.isValid() && inProgress()) {
        if (!cancel_->sleepFor(kOpenRetryPause)) return Ending::Cancelled;
        refresh();
        fd.reset(::open(path.constData(), O_RDONLY | O_CLOEXEC));
        openError = errno;
    }
    if (cancelled()) return Ending::Cancelled;
    if (!fd.isValid()) {
        if (openError != ENOENT)
            insertEvent(event::kCouldntOpenLog, 3, openError, 0, nullptr);
        return Ending::Unopened;
    }

    TailReader in(fd.get(), *this);
    const Ending ending = readHeaderAndEntries(in);
    // A file that can't be read on is no end of the run's log, and no damage in it either.
    if (in.readError() != 0 && ending != Ending::Cancelled) {
        insertEvent(event::kCouldntOpenLog, 3, in.readError(), 0, nullptr);
        return Ending::Unopened;
    }
    return ending;
}

RunLogLoad::Ending RunLogLoad::readHeaderAndEntries(TailReader& in) {
    unsigned char header[8];
    const std::size_t got = in.read(header, 4);
    if (cancelled()) return Ending::Cancelled;
    if (in.readError() != 0) return Ending::Unopened;
    if (got == 0) return Ending::Clean;
    if (got < 4) return corrupt(QStringLiteral("We didn't get enough bytes for the magic number!"));
    const auto magic = littleEndian<std::uint32_t>(header);
    if (magic == kVersion1Magic) return readEntries(in, false);
    if (magic != format::kLogMagic)
        return corrupt(QStringLiteral("Log file magic number not recognized!"));
    if (in.read(header, 8) < 8) {
        if (cancelled()) return Ending::Cancelled;
        if (in.readError() != 0) return Ending::Unopened;
        return corrupt(
            QStringLiteral("Didn't get enough bytes for the run-level details dictionary offset"));
    }
    if (const auto runDetails = littleEndian<std::uint64_t>(header); runDetails != 0)
        logMessage(QStringLiteral("runDetailsOffset was %1...weird").arg(runDetails));
    return readEntries(in, true);
}

RunLogLoad::Ending RunLogLoad::readEntries(TailReader& in, bool version2) {
    const std::size_t eventSize = version2 ? format::kEventSize : kVersion1EventSize;
    QByteArray path;
    unsigned char field[format::kEventSize];
    for (;;) {
        // Whoever waits to look at the tree gets in between two entries.
        treeLock_.letWaitersIn();
        // A short read while cancelled is no damage: the reader only stopped waiting.
        const auto shortRead = [this, &in](const char* message) {
            if (cancelled()) return Ending::Cancelled;
            if (in.readError() != 0) return Ending::Unopened;
            return corrupt(QString::fromLatin1(message));
        };
        const std::size_t lengthBytes = in.read(field, 2);
        if (in.readError() != 0) return Ending::Unopened;
        if (lengthBytes == 0) return cancelled() ? Ending::Cancelled : Ending::Clean;
        if (cancelled()) return Ending::Cancelled;
        if (lengthBytes < 2)
            return shortRead("We didn't get enough bytes for the rel path length!");
        const auto length = littleEndian<std::uint16_t>(field);
        path.resize(length);
        if (in.read(path.data(), length) < length)
            return shortRead("We didn't get enough bytes for the rel path data!");
        if (in.read(field, 1) < 1) return shortRead("We didn't get enough bytes for the action!");
        const int action = field[0];
        std::uint64_t detailsOffset = 0;
        if (version2) {
            if (in.read(field, 8) < 8)
                return shortRead("We didn't get enough bytes for the item details offset!");
            detailsOffset = littleEndian<std::uint64_t>(field);
        }
        const bool global = length == 0;
        if (!global && !moveCursor(path, action, detailsOffset))
            return corrupt(QStringLiteral("Exception thrown: the path %1 climbs above the top item")
                               .arg(QString::fromUtf8(path)));
        if (in.read(field, 1) < 1) return shortRead("We didn't get enough bytes for numEvents");
        const unsigned numEvents = field[0];
        if (!global && numEvents == 0 && action != format::kErrorAction &&
            action != format::kDirectoryAction)
            ++writerCounts_[0];
        for (unsigned i = 0; i < numEvents; ++i) {
            if (in.read(field, eventSize) < eventSize)
                return shortRead("We didn't get enough bytes for the event!");
            const auto code = littleEndian<std::uint16_t>(field);
            const std::uint8_t domain = field[2];
            const auto errorCode = littleEndian<std::int32_t>(field + 3);
            const std::uint64_t offset = version2 ? littleEndian<std::uint64_t>(field + 7)
                                                  : littleEndian<std::uint32_t>(field + 7);
            const Event& event = insertEvent(code, domain, errorCode, offset,
                                             global ? nullptr : cursor_);
            ++writerCounts_[std::size_t(event.severity())];
        }
    }
}

RunLogLoad::Ending RunLogLoad::corrupt(const QString& message) {
    logMessage(message);
    insertEvent(event::kLogCorrupt, 0, 0, 0, nullptr);
    return Ending::Corrupt;
}

bool RunLogLoad::moveCursor(const QByteArray& path, int action, std::uint64_t detailsOffset) {
    treeLock_.hold();
    countRead();
    LogItem* item = cursor_;
    const char* const begin = path.constData();
    const char* const end = begin + path.size();
    // The last component that names something: a created item gets the entry's action there
    // and the folder action on the way.
    const char* lastEnd = end;
    while (lastEnd > begin && lastEnd[-1] == '/')
        --lastEnd;
    const char* lastStart = lastEnd;
    while (lastStart > begin && lastStart[-1] != '/')
        --lastStart;
    for (const char* start = begin; start < end;) {
        // Found in one pass with whether the component is ASCII, as most names are.
        const char* stop = start;
        unsigned char high = 0;
        for (; stop < end && *stop != '/'; ++stop)
            high |= static_cast<unsigned char>(*stop);
        const QByteArrayView component(start, stop - start);
        const bool last = start == lastStart && stop == lastEnd;
        start = stop + 1;
        if (component.isEmpty() || component == ".") continue;
        if (component == "..") {
            item = item->parentItem();
            if (!item) return false;
            continue;
        }
        const int itemAction = last ? action : format::kDirectoryAction;
        if (high < 0x80) {
            // ASCII is its own UTF-16 as Latin-1: nothing to decode, hashed from the bytes.
            item = item->childWithName(QLatin1StringView(component.data(), component.size()),
                                       itemAction, detailsOffset);
            continue;
        }
        // Decoded over the same text each time: a child copies its name only when it is made.
        utf8TextToText(component, componentText_);
        item = item->childWithName(componentText_, itemAction, detailsOffset);
    }
    cursor_ = item;
    if (action == format::kDirectoryAction) return true;
    // An item's sets stay apart: an item sorted as a warning or an error by its events isn't
    // counted a success again by a later entry.
    if (action == 4 || action == format::kErrorAction)
        moveToSet(*item, 2);
    else if (item->severitySet() < 1)
        moveToSet(*item, 0);
    return true;
}

std::array<std::uint32_t, 3> RunLogLoad::setSizes() {
    // One look for all three: an item moving between two sets is never counted twice or not
    // at all.
    TreeLock::Reading reading(treeLock_);
    return {std::uint32_t(sets_[0].sizeWhileLocked()), std::uint32_t(sets_[1].sizeWhileLocked()),
            std::uint32_t(sets_[2].sizeWhileLocked())};
}

void RunLogLoad::moveToSet(LogItem& item, int severity) {
    const int from = item.severitySet();
    if (from == severity) return;
    if (from >= 0) set(from).take(&item);
    set(severity).add(&item);
}

const Event& RunLogLoad::insertEvent(std::uint16_t code, std::uint8_t errorDomain,
                                     std::int32_t errorCode, std::uint64_t detailsOffset,
                                     LogItem* item) {
    treeLock_.hold();
    countRead();
    Event* event = events_.make(code, errorDomain, errorCode, detailsOffset);
    const int severity = event->severity();
    if (!item) {
        set(severity).add(event);
        item = root_;
    } else if (item->action() != format::kDirectoryAction && severity > item->severitySet()) {
        // An item rises to the worst severity of its events and never goes back; a folder
        // counts in no set, whatever its events.
        if (severity > 0) moveToSet(*item, severity);
    }
    item->addEvent(event);
    return *event;
}

void RunLogLoad::countRead() {
    // This thread alone counts: a plain store does, where a read-modify-write would also stall
    // the thread on every entry until its earlier writes are out.
    const std::uint32_t count = numEventsReadSoFar_.load(std::memory_order_relaxed) + 1;
    numEventsReadSoFar_.store(count, std::memory_order_release);
    if (count % kReloadEvery == 0) {
        // Posted, not waited for: the window reads the items under the tree's lock, which the
        // reader hands over between entries, so it has no reason to stand still while a busy
        // main thread gets round to it.
        RunLogReading* owner = owner_;
        cancel_->post(owner, [owner] { emit owner->rowReloadRequested(); });
    }
}

void RunLogLoad::finish(Ending ending) {
    // Only a clean end of a finished run says what the run logged; a cancelled or damaged
    // reading, or a file that couldn't be opened, leaves the stored counts as they are.
    if (ending == Ending::Clean && !inProgress() && !cancelled()) {
        RunLogReading* owner = owner_;
        const std::array<std::uint32_t, 3> counts = writerCounts_;
        cancel_->callAndWait(owner, [owner, counts] { owner->correctCounts(counts); });
    }
    RunLogReading* owner = owner_;
    // Filtering and everything after it is the main thread's.
    cancel_->post(owner, [owner] { owner->finishLoad(); });
}

} // namespace vorn::logs
