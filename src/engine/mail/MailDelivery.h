#pragma once

#include "engine/mail/SmtpSending.h"

#include <chrono>

namespace vorn::engine {

// How long a run waits for its mail.
inline constexpr std::chrono::milliseconds kMailSendLimit{60'000};

// Sends the job on a thread of its own and waits until the sending has ended or the limit has
// passed ("SMTP sending timed out"); true when it ended in time, sent or not. The thread owns
// copies of everything it uses and gives up by itself at the same limit, so it can outlive
// neither its data nor, for long, the wait.
bool deliverWithinLimit(SmtpJob job, std::chrono::milliseconds limit, const MailLog& log);

} // namespace vorn::engine
