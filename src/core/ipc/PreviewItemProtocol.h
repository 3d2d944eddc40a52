#pragma once

#include <QString>

namespace vorn::ipc {

// The preview items of an engine process and their protocol.
inline const QString kPreviewItemsPath = QStringLiteral("/org/vorn/PreviewItems");
inline const QString kPreviewItemInterface = QStringLiteral("org.vorn.PreviewItemProtocol");
// Error replies: the preview is not ready, the handle names no item, a value is out of range.
inline const QString kPreviewNotReadyError = QStringLiteral("org.vorn.PreviewItem.Error.NotReady");
inline const QString kPreviewNoSuchItemError =
    QStringLiteral("org.vorn.PreviewItem.Error.NoSuchItem");
inline const QString kPreviewInvalidValueError =
    QStringLiteral("org.vorn.PreviewItem.Error.InvalidValue");

// The key paths of an item's script as the "script" call answers them. The archive keys are
// empty strings for a script without an archive.
inline const QString kPreviewScriptUUIDKey = QStringLiteral("uuid");
inline const QString kPreviewScriptNameKey = QStringLiteral("name");
inline const QString kPreviewScriptArchiveKey = QStringLiteral("archive");
inline const QString kPreviewScriptArchivePathKey = QStringLiteral("archive.lastSeenFSPath");

// The most rows one "childrenPage" call answers: a page the engine describes, and the
// window reads and inserts, well within a call's second on a busy machine.
inline constexpr unsigned kPreviewChildrenPageRows = 2000;

} // namespace vorn::ipc
