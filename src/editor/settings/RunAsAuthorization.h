#pragma once

#include <QString>

namespace vorn::editor {

// The account name of the user running the application (the real user's); empty when the user
// database doesn't know the uid.
QString currentLoginName();

// Whether scripts of this user may run as another user (root or anyone): the auth file opens it
// to every user or to this one.
bool userMayRunScriptsAsOthers();

} // namespace vorn::editor
