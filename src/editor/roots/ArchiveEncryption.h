#pragma once

namespace vorn::model {
class Root;
} // namespace vorn::model

namespace vorn::editor {

// Whether what a script's archive holds is encrypted. The archive's own setting encrypts every
// copy put there; a copy archived from an encrypted root stays encrypted whatever that setting,
// since archiving never decrypts. The roots whose replaced and removed copies the archive takes
// are a backup's destinations, or every root of a synchronisation.
enum class ArchiveEncryption {
    None,
    // Copies from some of the roots are encrypted, the others' are not.
    Partly,
    // The archive itself is encrypted.
    All,
    // The archive isn't, but every root it takes copies from is.
    AllByItsRoots,
};

// For the archive root of a script; None for a root that is no script's archive.
ArchiveEncryption archiveEncryptionOf(const model::Root& archive);

} // namespace vorn::editor
