#include "engine/mail/MailDelivery.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace vorn::engine {

namespace {
constexpr std::chrono::milliseconds kClientGrace{500};

struct SendingState {
    std::mutex mutex;
    std::condition_variable finished;
    bool messageSent = false; // the sending has ended, whatever its outcome
};
} // namespace

bool deliverWithinLimit(SmtpJob job, std::chrono::milliseconds limit, const MailLog& log) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The client gives up just after the wait does, so that a late end is always the wait's.
    job.deadline = deadline + kClientGrace;
    auto state = std::make_shared<SendingState>();
    std::thread([job = std::move(job), state, log]() {
        if (const Status sent = sendBySmtp(job, log); !sent)
            log(QStringLiteral("Mail not sent: %1").arg(sent.error().description()));
        {
            std::lock_guard lock(state->mutex);
            state->messageSent = true;
        }
        state->finished.notify_all();
    }).detach();

    std::unique_lock lock(state->mutex);
    if (state->finished.wait_until(lock, deadline, [&] { return state->messageSent; })) return true;
    log(QStringLiteral("SMTP sending timed out"));
    return false;
}

} // namespace vorn::engine
