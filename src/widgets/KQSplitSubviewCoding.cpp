#include "widgets/KQSplitSubview.h"

#include "widgets/KQSplitView.h"

#include <QDataStream>

#include <cmath>

namespace vorn::widgets {

namespace {

// A collapsed pane is archived far to the right with its last good size, so that the archive
// keeps what it expands back to; the offset tells it apart on the way in.
constexpr int kCollapsedOffset = 1000000;

} // namespace

void KQSplitSubview::encode(QDataStream& out) const {
    QRect frame = geometry();
    if (isCollapsed()) {
        frame.translate(kCollapsedOffset, 0);
        frame.setSize(savedSize_);
    }
    out << frame << isExplicitlyHidden(this);
    out << identifier_ << qint32(tag_) << minDimension_ << maxDimension_ << fraction_
        << canCollapse_;
}

bool KQSplitSubview::decode(QDataStream& in) {
    QRect frame;
    bool hidden = false;
    QString identifier;
    qint32 tag = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    double fraction = 0.0;
    bool collapsible = false;
    in >> frame >> hidden >> identifier >> tag >> minimum >> maximum >> fraction >> collapsible;
    if (in.status() != QDataStream::Ok) return false;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(fraction) ||
        frame.width() < 0 || frame.height() < 0) {
        in.setStatus(QDataStream::ReadCorruptData);
        return false;
    }
    savedSize_ = frame.size();
    if (frame.x() >= kCollapsedOffset) {
        frame.translate(-kCollapsedOffset, 0);
        setExtent(frame, 0.0f);
    }
    applyGeometry(frame);
    if (hidden) kqSetHidden(true);
    previous_ = QRect();
    setIdentifier(identifier);
    tag_ = tag;
    minDimension_ = minimum;
    maxDimension_ = maximum;
    fraction_ = fraction;
    canCollapse_ = collapsible;
    return true;
}

} // namespace vorn::widgets
