/*
 * Downloads one feed with libcurl on a worker thread and passes the outcome back through the event
 * loop. FeedFetch::start launches the thread, which runs fetch; libcurl calls collect and progress
 * on the Transfer that lives on fetch's stack. The Result is queued to finish, which frees the
 * object for the next fetch and calls the caller's callback. Both threads use the cancelled flag,
 * so it is atomic and held by shared_ptr; busy_ and done_ stay with the owner's thread and need no
 * lock.
 */
#include "app/updates/FeedFetch.h"

#include "app/base/ApplicationIdentity.h"

#include <curl/curl.h>

#include <mutex>

namespace vorn::app {

namespace {

const QString kFetchFailedLoc = QStringLiteral("4A7C9E20-6D1B-4F53-A8E6-0B3D5F7C9A12");
const QString kTooLargeLoc = QStringLiteral("D05B8F3E-2A6C-47D9-B1E4-7C9A3F5E0D68");
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTransferTimeoutSeconds = 60;

struct Transfer {
    QByteArray body;
    bool tooLarge = false;
    std::shared_ptr<std::atomic<bool>> cancelled;
};

size_t collect(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Tested before the append, so the body never outgrows the limit: a total of exactly 4194304
    // bytes passes, one byte more stops the transfer.
    if (transfer->body.size() + qsizetype(bytes) > FeedFetch::kMaxFeedBytes) {
        transfer->tooLarge = true;
        return 0; // ends the transfer
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

// A nonzero return makes libcurl abort. It calls this about once a second even when no data
// arrives, so a cancel needn't wait for a timeout.
int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->cancelled->load() ? 1 : 0;
}

Result<QByteArray> fetch(const QByteArray& url, std::shared_ptr<std::atomic<bool>> cancelled) {
    Transfer transfer{{}, false, std::move(cancelled)};
    CURL* curl = curl_easy_init();
    if (!curl)
        return Error::vorn(kFetchFailed, kFetchFailedLoc, QStringLiteral("libcurl didn't start"));
    // Stays empty when libcurl writes no message, in which case the code's general text is used
    // below. It has to outlive the handle, which keeps a pointer to it.
    char reason[CURL_ERROR_SIZE] = {};
    const QByteArray agent = (kApplicationName + u'/' + kApplicationVersion).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());
    // Signals can't time out a resolver on a thread that isn't the main one.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    // A status of 400 or above fails the transfer, so an error page is not handed on as a feed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    // Without this libcurl never calls progress, and cancelling would have no effect.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Comes before the check of the code, because collect's refusal also makes curl_easy_perform
    // fail and would be reported as kFetchFailed.
    if (transfer.tooLarge)
        return Error::vorn(
            kFetchTooLarge, kTooLargeLoc,
            QStringLiteral("The answer is larger than %1 bytes").arg(FeedFetch::kMaxFeedBytes));
    if (code != CURLE_OK)
        return Error::vorn(kFetchFailed, kFetchFailedLoc,
                           QString::fromUtf8(reason[0] ? reason : curl_easy_strerror(code)));
    return transfer.body;
}

} // namespace

FeedFetch::FeedFetch(QObject* parent) : QObject(parent) {}

FeedFetch::~FeedFetch() {
    // The flag goes up before the join; otherwise the join could last as long as the transfer. The
    // join itself is required, since destroying a joinable std::thread ends the program.
    if (cancelled_) cancelled_->store(true);
    if (thread_.joinable()) thread_.join();
}

bool FeedFetch::start(const QUrl& url, Done done) {
    if (busy_) return false;
    // Set up once, before any thread uses the library.
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    // The previous thread has already queued its answer, so this wait is short. Assigning over a
    // joinable thread would end the program.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    done_ = std::move(done);
    cancelled_ = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, address = url.toEncoded(), cancelled = cancelled_] {
        Result<QByteArray> answer = fetch(address, cancelled);
        // Dropped unheard when this object is gone by then.
        QMetaObject::invokeMethod(
            this, [this, answer = std::move(answer)]() mutable { finish(std::move(answer)); },
            Qt::QueuedConnection);
    });
    return true;
}

void FeedFetch::finish(Result<QByteArray> answer) {
    // The state is reset and the callback moved out before the call, so the callback may start the
    // next fetch itself.
    busy_ = false;
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(std::move(answer));
}

} // namespace vorn::app
