#pragma once

#include <QString>

#include <optional>

namespace vorn::daemon {

// What an install copies, all from the install tree of the running program: the daemon and
// the engine it starts (libexec/vorn), the systemd unit template and the bus policy
// (share/vorn).
struct InstallSources {
    QString daemon;
    QString engine;
    QString unitTemplate;
    QString busPolicy;
};

inline constexpr const char* kUnitTemplateName = "org.vorn.vornd.service.in";
inline constexpr const char* kBusPolicyName = "org.vorn.conf";

// The sources, each a regular file; nothing (after logging which one is missing, looked at in
// the order above) when one is missing.
std::optional<InstallSources> locateInstallSources();

} // namespace vorn::daemon
