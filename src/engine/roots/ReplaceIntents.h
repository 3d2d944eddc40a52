#pragma once

#include "core/util/Result.h"

#include <QString>

#include <string>

namespace vorn::engine {

// A replacement that takes more than one step (a file system without an atomic exchange): the
// object under `name` is set aside under `setAside` and the new copy `temporary` takes its
// name. The record is on disk before the first step and gone after the last, so that a crash
// in between is mended by the next run before it scans.
//
// A claimed record is a free name taken where the file system can rename only by replacing:
// an empty file made under the name claims it and the copy is renamed over that. Mending it
// frees the name again of the claim while the copy still has its temporary name (never of
// anything that has content, nor of a copy that took the name).
struct ReplaceIntent {
    std::string rootPath;  // the root's folder
    std::string folder;    // relative to it ("" for the root's folder itself)
    std::string name;      // the name being replaced
    std::string temporary; // the new copy
    std::string setAside;  // where the replaced object goes (unused when claimed)
    bool claimed = false;
};

// Where the records live: a folder of the engine's own. Tests point it elsewhere; by default
// it is "Intents" beside the script store.
void setReplaceIntentFolder(const QString& folder);
QString replaceIntentFolder();

// Writes the record (flushed to disk, as is its folder) and answers its file.
Result<QString> recordReplaceIntent(const ReplaceIntent& intent);
// Removes a record once its replacement is whole.
void forgetReplaceIntent(const QString& recordFile);

// Undoes every recorded replacement that a crash left half done, so that each name holds
// what it held before the replacement began and no temporary name is left behind, then removes
// the records. A record that can't be read or mended is kept and reported. Run before a scan:
// a root replays the records of its own folder when it opens. With no root path, every record.
Status replayReplaceIntents(const std::string& rootPath = {});

} // namespace vorn::engine
