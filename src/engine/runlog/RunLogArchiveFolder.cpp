/*
 * Finds or makes the folder that receives a run's archived objects, and builds inside it
 * subfolders that mirror a source path. The archive folder is looked up on first need and kept in
 * archiveFolder_, so later requests reuse it without consulting the settings or the clock again.
 * Mirroring starts from that folder and walks the source and archive trees in step, one path
 * component at a time. A failure to get the archive folder is logged here as a run-level event,
 * and the mirroring call then also ends the run.
 */
#include "engine/runlog/RunLogWriting.h"

#include "core/codes/EventCodes.h"
#include "core/model/Root.h"
#include "core/model/RunScript.h"
#include "core/model/Settings.h"
#include "core/util/NameBytes.h"
#include "engine/base/RunControlled.h"
#include "engine/items/ConcreteItem.h"
#include "engine/rootengines/RootEngine.h"
#include "engine/runlog/ArchiveFolderName.h"
#include "engine/runlog/ArchiveURL.h"

#include <QDateTime>

namespace vorn::engine {

namespace {
const QString kNoArchiveRootLoc = QStringLiteral("3B22A15C-FA7B-410C-AA01-8E30A5355936");
const QString kNoSourceFolderLoc = QStringLiteral("9D3F0C51-7B2E-4A86-B1C4-6E8A2F5D9073");

// The same folder again, as an object of its own for the caller.
Result<std::unique_ptr<ConcreteItem>> sameFolder(const ConcreteItem& folder) {
    if (!folder.concreteRoot())
        return Error::posix(ENOENT, kNoArchiveRootLoc, QStringLiteral("No archive folder"));
    // Built anew from root and path, so the caller can own and replace the result while
    // archiveFolder_ keeps its own object.
    return ConcreteItem::make(*folder.concreteRoot(), std::string(folder.relativePath()));
}

// The views point into subpath's bytes, so subpath must outlive them. "a//b/" gives "a" and "b",
// and an empty subpath gives no components.
std::vector<std::string_view> componentsOf(const QByteArray& subpath) {
    std::vector<std::string_view> components;
    std::string_view rest(subpath.constData(), size_t(subpath.size()));
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (!component.empty()) components.push_back(component);
        // Needed to end the loop: npos + 1 wraps to 0, so the last component would be removed by
        // nothing and found forever.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return components;
}

} // namespace

// The pointer stays owned by archiveFolder_; callers must not delete it. A failure leaves the
// member null, so the next call searches again.
ConcreteItem* RunLogWriting::currentArchiveFolder() {
    if (archiveFolder_) return archiveFolder_.get();
    Result<std::unique_ptr<ConcreteItem>> found = findOrMakeArchiveFolder();
    if (!found) {
        reportArchiveFolderFailure(found.error());
        return nullptr;
    }
    archiveFolder_ = std::move(found).value();
    return archiveFolder_.get();
}

Result<std::unique_ptr<ConcreteItem>> RunLogWriting::findOrMakeArchiveFolder() {
    // Another kind of script, a missing archive root and a root without an engine all end in a
    // null engine, so one check covers them. Past it, script is known to be set.
    auto* script = dynamic_cast<model::RunScript*>(parentScript());
    model::Root* archiveRoot = script ? script->archive() : nullptr;
    RootEngine* engine = archiveRoot ? engineOf(archiveRoot) : nullptr;
    if (!engine)
        return Error::vorn(event::kCouldntGetArchiveFolder, kNoArchiveRootLoc,
                           QStringLiteral("The script has no archive root"));
    Result<std::unique_ptr<ConcreteItem>> top = engine->concreteItemWithError();
    if (!top) return top.error();

    // One reading of the clock serves both the name and the dates of a new folder, so the two
    // can't disagree.
    const QDateTime now = QDateTime::currentDateTime();
    const model::Settings* settings = script->settings();
    Result<std::optional<QString>> name =
        archiveFolderName(settings ? settings->archiveMode() : 0, now);
    if (!name) return name.error();
    if (!*name) return top; // the archive root itself is the archive folder

    const QByteArray native = textToNameBytes(**name);
    const std::string_view nativeName(native.constData(), size_t(native.size()));
    // Never through a link: the run moves the users' objects into this folder.
    Result<std::unique_ptr<ConcreteItem>> existing = (*top)->concreteChildNamed(nativeName, false);
    if (!existing) return existing.error();
    std::unique_ptr<ConcreteItem> folder = std::move(existing).value();
    // Null in a successful result means that no such child exists. Only a folder made here gets
    // the run's dates; one found keeps its own.
    if (!folder) {
        Result<ConcreteItem::NewFolder> made = (*top)->createSubdirectory(nativeName, **top);
        if (!made) return made.error();
        folder = std::move(made->item);
        if (const fs::ItemAttributes* attributes = folder->attributes()) {
            fs::ItemAttributes dated = *attributes;
            dated.setModDate(now);
            dated.setCreationDate(now);
            (void)folder->applyAttributes(dated);
        }
    }
    const std::string path = folder->nativePath();
    setArchiveURL(archiveURLForFolder(QByteArrayView(path.data(), qsizetype(path.size()))));
    return folder;
}

void RunLogWriting::reportArchiveFolderFailure(const Error& error) {
    // The report belongs to the run, not to the item being handled; that item's own events
    // follow in its entry, opened again.
    const bool inItemEntry = entryOpen_ && !entryIsGlobal_;
    // Copied first, because beginning the global entry overwrites both members.
    const std::optional<QString> subpath = currentSubpath_;
    const quint8 action = entryAction_;
    logGlobalEvent(event::kCouldntGetArchiveFolder, error);
    if (inItemEntry && subpath) beginLogEntry(subpath, action);
}

Result<std::unique_ptr<ConcreteItem>>
RunLogWriting::archiveSubfolderWithSubpath(const QByteArray& subpath, model::Root& root) {
    ConcreteItem* archive = currentArchiveFolder();
    RootEngine* engine = engineOf(&root);
    Result<std::unique_ptr<ConcreteItem>> source =
        engine ? engine->concreteItemWithError()
               : Result<std::unique_ptr<ConcreteItem>>(
                     Error::posix(ENOENT, kNoSourceFolderLoc, QStringLiteral("No root folder")));
    if (!archive || !source) {
        if (model::Script* script = parentScript())
            if (RunControlled* controlled = runControlledOf(*script)) controlled->fatalError();
        // The source's error goes first; the archive folder's own cause is already in the log.
        if (!source) return source.error();
        return Error::vorn(event::kCouldntGetArchiveFolder, kNoArchiveRootLoc,
                           QStringLiteral("No archive folder"));
    }

    const auto* settings = parentScript()->settings();
    const bool resolveLinks = settings && settings->value(u"resolveLinks").toBool();
    std::unique_ptr<ConcreteItem> from = std::move(source).value();
    // An empty subpath skips the loop and returns this copy of the archive folder.
    Result<std::unique_ptr<ConcreteItem>> into = sameFolder(*archive);
    if (!into) return into;
    // For "a/b" with only "a" archived so far, the first pass steps into "a" on both sides and the
    // second makes "b" with the attributes of the source's "a/b". An error midway leaves the
    // folders already made.
    for (const std::string_view component : componentsOf(subpath)) {
        // The source's folder only lends its attributes; it is read, never changed.
        Result<std::unique_ptr<ConcreteItem>> sourceChild =
            from->concreteChildNamed(component, resolveLinks);
        if (!sourceChild) return sourceChild.error();
        if (!*sourceChild)
            return Error::posix(ENOENT, kNoSourceFolderLoc,
                                QStringLiteral("The folder to archive from has gone"));
        Result<std::unique_ptr<ConcreteItem>> archiveChild =
            (*into)->concreteChildNamed(component, false);
        if (!archiveChild) return archiveChild.error();
        std::unique_ptr<ConcreteItem> next = std::move(archiveChild).value();
        if (!next) {
            Result<ConcreteItem::NewFolder> made =
                (*into)->createSubdirectory(component, **sourceChild);
            if (!made) return made.error();
            next = std::move(made->item);
        }
        // Moved only now, since making the archive folder above still reads the source child.
        from = std::move(sourceChild).value();
        into = std::move(next);
    }
    return into;
}

} // namespace vorn::engine
