/*
 * Writes a split view with its whole tree of panes to a QDataStream and builds it again from one.
 * encode() puts the base part first, then the view's own fields, the pane count and, for each
 * pane, a kind byte followed by the pane's own encoding. decode() reads in that same order, so the
 * two must change together. The view's own members are set only once its fields have been read and
 * checked.
 */
#include "widgets/KQSplitView.h"

#include <QBuffer>
#include <QDataStream>
#include <QTimer>

#include <cmath>

namespace vorn::widgets {

namespace {

// What follows in the archive for each pane of a split view.
enum class PaneKind : quint8 { Pane = 0, SplitView = 1 };

} // namespace

void KQSplitView::encode(QDataStream& out) const {
    KQSplitSubview::encode(out);
    QByteArray image;
    if (!divider_.isNull()) {
        QBuffer buffer(&image);
        buffer.open(QIODevice::WriteOnly);
        divider_.save(&buffer, "PNG");
    }
    out << isCoupled_ << autosaveName_ << image << background_ << dividerThickness_
        << isHorizontal_;
    const QList<KQSplitSubview*> all = panes();
    out << quint32(all.size());
    for (KQSplitSubview* pane : all) {
        out << quint8(pane->asSplitView() ? PaneKind::SplitView : PaneKind::Pane);
        pane->encode(out);
    }
}

bool KQSplitView::decode(QDataStream& in) {
    if (!KQSplitSubview::decode(in)) return false;
    bool coupled = true;
    QString name;
    QByteArray image;
    QColor colour;
    float thickness = 0.0f;
    bool horizontal = false;
    quint32 count = 0;
    in >> coupled >> name >> image >> colour >> thickness >> horizontal >> count;
    // One test covers the whole chain of reads, because the stream keeps its first error.
    if (in.status() != QDataStream::Ok) return false;
    QImage decoded;
    if ((!image.isEmpty() && !decoded.loadFromData(image, "PNG")) || !std::isfinite(thickness)) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    isCoupled_ = coupled;
    isDragging_ = false;
    isInScrollView_ = false;
    canSaveState_ = false;
    // Not recursive: each nested split view reads its own name from the stream. A changed name
    // also removes what was saved under the old one.
    setAutosaveName(name, false);
    isHorizontal_ = horizontal;
    dividers_.clear();
    divider_ = decoded;
    // A fully transparent colour becomes an invalid one, for which drawDivider() fills nothing.
    background_ = colour.isValid() && colour.alpha() > 0 ? colour : QColor();
    setDividerThickness(thickness);
    for (quint32 i = 0; i < count; ++i) {
        quint8 kind = 0;
        in >> kind;
        if (in.status() != QDataStream::Ok) return false;
        if (kind > quint8(PaneKind::SplitView)) {
            in.setStatus(QDataStream::ReadCorruptData);
            return false;
        }
        KQSplitSubview* pane = kind == quint8(PaneKind::SplitView) ? new KQSplitView(this)
                                                                   : new KQSplitSubview(this);
        if (!pane->decode(in)) return false;
    }
    setMustAdjust();
    // Once the split view sits in its window: whether it is a scroll view's document, and the
    // layout of the whole tree.
    QTimer::singleShot(0, this, [this] {
        // Runs from the event loop, and not at all if the split view, the timer's context object,
        // is destroyed first.
        updateScrollViewFlag();
        kqAdjustOutermostIfNeeded();
    });
    return true;
}

} // namespace vorn::widgets
