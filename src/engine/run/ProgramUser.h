#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

#include <optional>
#include <sys/types.h>
#include <vector>

namespace vorn::engine {

// A user the programs a run starts become wholly before they start, and what they get of theirs.
struct ProgramUser {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // from the group database, as initgroups sets them
    QByteArray name;
    QByteArray home;
    QByteArray shell;
};

// The account of a user id; none without one.
std::optional<ProgramUser> programUserFor(uid_t uid);

// The user the run acts as while this process is not that user whole: a root engine that took a
// script's run-as user changes only its effective ids, and keeps root as its real and saved
// user, which a program started as it is could take back. None while the real, effective and
// saved user ids agree.
std::optional<uid_t> userActedAs();

// A clean environment for the user's programs: their name, home and shell, a fixed PATH, this
// process's locale and display, and the bus of their own session when they have one. Nothing
// else of this process's reaches them.
QProcessEnvironment environmentFor(const ProgramUser& user);

} // namespace vorn::engine
