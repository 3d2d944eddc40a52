/*
 * Turns the pane dimensions of a split view into text and back, and keeps that text in QSettings.
 * stringWithSavedState() writes the pane count and one token for each pane, and
 * setStateFromString() applies such a string. saveState() and restoreState() tie it to a key made
 * of autosave name and orientation, while arrayWithStates() and setStatesFromArray() carry a whole
 * tree without any settings. restoreState() sets canSaveState_, without which saveState() refuses,
 * so a fresh layout cannot overwrite a stored one before it has been read.
 */
#include "widgets/KQSplitView.h"

#include <QLocale>
#include <QPointer>
#include <QSettings>

#include <cmath>
#include <optional>

namespace vorn::widgets {

namespace {

// One slot for all split views. It does not own the settings, and the QPointer turns null when
// they are destroyed, which switches saving and restoring off.
QPointer<QSettings>& settingsSlot() {
    static QPointer<QSettings> settings;
    return settings;
}

struct PaneState {
    // The sign carries the collapse: zero or less is a collapsed pane, and the absolute value is
    // its dimension.
    double value;
    bool hidden;
};

// One token: a number written in the C locale, whatever the user's, then an optional "H".
// Anything else (no number, stray text, not finite) is no state.
std::optional<PaneState> parseToken(QStringView token) {
    const bool hidden = token.endsWith(u'H');
    if (hidden) token.chop(1);
    bool ok = false;
    const double value = QLocale::c().toDouble(token, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return PaneState{value, hidden};
}

} // namespace

void KQSplitView::setStateSettings(QSettings* settings) { settingsSlot() = settings; }

QSettings* KQSplitView::stateSettings() { return settingsSlot(); }

// For example "KQSplitView H sidebar". The orientation is part of the key, so a state is not
// applied along the other axis. Both texts go into one arg() call, so a "%2" inside the name is
// left alone.
QString KQSplitView::defaultsKeyForName(const QString& name, bool horizontal) {
    return QStringLiteral("KQSplitView %1 %2").arg(horizontal ? QStringLiteral("H") : QStringLiteral("V"), name);
}

void KQSplitView::removeStateUsingName(const QString& name) {
    QSettings* settings = stateSettings();
    if (name.isEmpty() || !settings) return;
    settings->remove(defaultsKeyForName(name, true));
    settings->remove(defaultsKeyForName(name, false));
}

void KQSplitView::setAutosaveName(const QString& name, bool recursively) {
    // The same name again (a window built anew) keeps what is saved under it.
    if (name != autosaveName_) {
        // What was saved under the old name is dropped, not moved to the new one.
        removeStateUsingName(autosaveName_);
        autosaveName_ = name.isNull() ? QStringLiteral("") : name;
    }
    if (!recursively) return;
    // The index counts all panes, not just the nested split views: under "main", a split view that
    // is the second pane becomes "main[1]", and one that is its first pane "main[1][0]". An empty
    // name is passed down as a null one and so clears the names below.
    const QList<KQSplitSubview*> all = panes();
    for (int i = 0; i < all.size(); ++i)
        if (KQSplitView* nested = all[i]->asSplitView())
            nested->setAutosaveName(
                autosaveName_.isEmpty() ? QString() : QStringLiteral("%1[%2]").arg(autosaveName_).arg(i),
                true);
}

bool KQSplitView::saveState(bool recursive) {
    QSettings* settings = stateSettings();
    // Nested split views are reached only when this one may save, and each then applies the same
    // test to itself. The result speaks for this view alone.
    if (!canSaveState_ || isDragging_ || autosaveName_.isEmpty() || !settings) return false;
    settings->setValue(defaultsKeyForName(autosaveName_, isHorizontal()), stringWithSavedState());
    if (recursive)
        for (KQSplitSubview* pane : panes())
            if (KQSplitView* nested = pane->asSplitView()) nested->saveState(true);
    return true;
}

bool KQSplitView::restoreState(bool recursive) {
    bool applied = false;
    QSettings* settings = stateSettings();
    if (!autosaveName_.isEmpty() && settings)
        applied = setStateFromString(
            settings->value(defaultsKeyForName(autosaveName_, isHorizontal())).toString());
    // Nested split views keep states of their own, whether or not this one had one.
    if (recursive)
        for (KQSplitSubview* pane : panes())
            if (KQSplitView* nested = pane->asSplitView()) nested->restoreState(true);
    // Set even when nothing was stored or the string was refused, so that a first run can save.
    canSaveState_ = true;
    return applied;
}

// An open pane of 200 with fraction 0.5, a collapsed one of 120 and a hidden one of 80 give "3
// 200.5 -120 80H". Six significant digits are kept.
QString KQSplitView::stringWithSavedState() const {
    const QList<KQSplitSubview*> all = panes();
    QString state = QString::number(all.size());
    for (KQSplitSubview* pane : all) {
        const double value =
            pane->isCollapsed() ? -pane->dimension() : pane->dimension() + pane->fraction();
        state += u' ' + QLocale::c().toString(value, 'g', 6);
        if (isExplicitlyHidden(pane)) state += u'H';
    }
    return state;
}

bool KQSplitView::setStateFromString(const QString& state) {
    const QList<KQSplitSubview*> all = panes();
    const QList<QStringView> tokens = QStringView(state).split(u' ');
    // A missing key arrives here as an empty string, which splits into a single token and is
    // refused. So is a state made for another number of panes.
    if (tokens.size() < 2 || all.size() != tokens.size() - 1) return false;
    bool ok = false;
    if (QLocale::c().toInt(tokens.front(), &ok) != all.size() || !ok) return false;
    QList<PaneState> values;
    for (qsizetype i = 1; i < tokens.size(); ++i) {
        const std::optional<PaneState> parsed = parseToken(tokens[i]);
        if (!parsed) return false; // refused as a whole: nothing is applied
        values.append(*parsed);
    }
    // The room the open panes had when the state was saved: a collapsed pane's share is of that
    // room, whatever size the split view has while it is restored (its final size may come
    // later, as a window or a tab page is laid out).
    double savedRoom = 0.0;
    // For "3 200.5 -120 80H" only the first pane counts, so the room is 200.5.
    for (const PaneState& value : values)
        if (value.value > 0.0 && !value.hidden) savedRoom += value.value;
    for (int i = 0; i < all.size(); ++i) {
        KQSplitSubview* pane = all[i];
        const double extent = std::fabs(values[i].value);
        const double whole = std::floor(extent);
        QRect frame = rect();
        if (isHorizontal())
            frame.setHeight(static_cast<int>(whole));
        else
            frame.setWidth(static_cast<int>(whole));
        // The whole part becomes the frame and the rest the fraction: 200.5 gives 200 pixels and
        // 0.5.
        pane->kqSetFrame(frame, extent - whole, false);
        if (values[i].value <= 0.0) {
            // The frame is set first, so the pane collapses from its saved dimension. The test
            // after it allows for a pane that did not collapse; otherwise its fraction becomes its
            // share of the room, 120 / 200.5 or about 0.6 in the example.
            pane->kqCollapse();
            if (pane->isCollapsed() && savedRoom > 0.0)
                pane->kqSetFrameSize(pane->size(), extent / savedRoom);
        }
        pane->kqSetHidden(values[i].hidden);
    }
    // This only marks the layout as due.
    setMustAdjust();
    return true;
}

// A list with this view's string first, then one entry for each pane: a nested list for a split
// view, an invalid QVariant for a plain pane. The position is what ties an entry to its pane.
QVariantList KQSplitView::arrayWithStates() const {
    QVariantList states{stringWithSavedState()};
    for (KQSplitSubview* pane : panes()) {
        KQSplitView* nested = pane->asSplitView();
        states.append(nested ? QVariant(nested->arrayWithStates()) : QVariant());
    }
    return states;
}

bool KQSplitView::setStatesFromArray(const QVariantList& states) {
    const QList<KQSplitSubview*> all = panes();
    if (states.size() != all.size() + 1 || states.front().typeId() != QMetaType::QString ||
        !setStateFromString(states.front().toString()))
        return false;
    for (int i = 0; i < all.size(); ++i) {
        const QVariant& element = states[i + 1];
        KQSplitView* nested = all[i]->asSplitView();
        const bool isArray = element.typeId() == QMetaType::QVariantList;
        // The entry must have the shape of the pane: a list for a split view, no list for a plain
        // one.
        if (isArray != (nested != nullptr)) return false;
        if (nested && !nested->setStatesFromArray(element.toList())) return false;
    }
    return true;
}

QString KQSplitView::description() const {
    return QStringLiteral("%1 {%2}").arg(KQSplitSubview::description(), stringWithSavedState());
}

} // namespace vorn::widgets
