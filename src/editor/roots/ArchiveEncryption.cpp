/*
 * Answers from the archive's own flag first, then from a count over the script's roots other than
 * its master root.
 */
#include "editor/roots/ArchiveEncryption.h"

#include "core/model/Root.h"
#include "core/model/RunScript.h"

namespace vorn::editor {

ArchiveEncryption archiveEncryptionOf(const model::Root& archive) {
    if (archive.encrypted()) return ArchiveEncryption::All;
    const auto* script = archive.toOneAs<model::RunScript>(u"archiveOwner");
    if (!script) return ArchiveEncryption::None;
    const model::Root* master = script->masterRoot();
    int encrypted = 0;
    int plain = 0;
    for (const model::Root* root : script->rootsArray())
        if (root != master) ++(root->encrypted() ? encrypted : plain);
    // With no other roots both counts are 0 and the answer is None; 2 encrypted and 1 plain give
    // Partly.
    if (encrypted == 0) return ArchiveEncryption::None;
    return plain == 0 ? ArchiveEncryption::AllByItsRoots : ArchiveEncryption::Partly;
}

} // namespace vorn::editor
