#pragma once

namespace vorn::daemon {

// Installs the daemon for systemd: the daemon and its engine into the system support folder
// (root's, mode 755), the unit that starts the daemon at boot and the bus policy that lets it
// own its names; then the unit is enabled and started. Nothing changes when a source is
// missing; an earlier install is removed first. 0 on success, 1 on any failure.
int installVornd();

// Stops and disables the unit through systemd, then deletes what the install made; whatever is
// missing or can't be deleted is passed over. Always 0.
int removeVornd();

} // namespace vorn::daemon
