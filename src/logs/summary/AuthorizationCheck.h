#pragma once

namespace vorn::logs {

// Whether running scripts as root needs its authorization applied again: the install tree's
// engine isn't set-uid root (looked at without following a link) while the user, or every
// user, is allowed to run scripts as root by the auth file.
bool needsReauth();

} // namespace vorn::logs
