#pragma once

namespace vorn::editor {

// Whether scripts of this user may run as another user (root or anyone): the auth file opens it
// to every user or to this one.
bool userMayRunScriptsAsOthers();

} // namespace vorn::editor
