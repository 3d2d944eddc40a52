#pragma once

#include "core/ipc/PackedPreviewPage.h"

#include <QByteArray>
#include <QByteArrayView>

namespace vorn::ipc {

// Packs a page of preview rows (core/ipc/PreviewPageLayout.h) as PackedPreviewPage reads it: the
// engine's side of a page of an item's children. The ways of existing the rows share are packed
// once each, however many rows have them.
class PackedPreviewPageWriter {
public:
    // Rows of items on numRoots roots, of an item with `total` filtered children in all.
    PackedPreviewPageWriter(quint8 numRoots, quint32 total);

    // A row: its facts (their existence and sizes are the writer's to fill), its name and cause
    // in UTF-8, and whether each root holds its item (numRoots bytes, each 0 or 1).
    void add(PackedPreviewRow row, QByteArrayView name, QByteArrayView existence,
             QByteArrayView cause = {});
    QByteArray finish() const;

private:
    quint16 existenceIndex(QByteArrayView existence);

    quint8 numRoots_;
    quint32 total_;
    quint32 rowCount_ = 0;
    quint32 existenceCount_ = 0;
    QByteArray existences_;
    QByteArray rows_;
    QByteArray names_;
    QByteArray causes_;
};

} // namespace vorn::ipc
