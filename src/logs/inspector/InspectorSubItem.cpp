/*
 * Builds one collapsible panel of the inspector: a caption row above a box that holds an item's
 * attributes, a note that the item is absent, or an event's summary with its details table. The
 * constructor called fixes the kind of panel and lays it out. Attribute rows start without values,
 * and setAttributes fills them once they are known. A folder's size may come later still, through
 * a check of its volume and then a calculation; a counter ties those late answers to the newest
 * request.
 */
#include "logs/inspector/InspectorSubItem.h"

#include "app/base/DetachedWork.h"
#include "app/base/HelpBook.h"
#include "app/roots/NamedImages.h"
#include "core/codes/EventCodes.h"
#include "core/codes/Formatting.h"
#include "core/codes/HelpAnchors.h"
#include "core/codes/Severity.h"
#include "core/util/LocalizedString.h"
#include "core/volumes/MountedVolumes.h"
#include "logs/inspector/FolderSize.h"
#include "logs/inspector/InspectorEventRows.h"
#include "logs/reader/Event.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vorn::logs {

namespace {

QString kindText(qint32 kind) {
    switch (kind) {
    case 0: return localizedString("File");
    case 1: return localizedString("Directory");
    case 2: return localizedString("Alias");
    case 3: return localizedString("Special");
    default: return {};
    }
}

// The four characters of a type or creator code; "None" without one.
QString codeText(quint32 code) {
    // Zero stands for no code at all and is not spelled out as four characters.
    if (code == 0) return localizedString("None");
    QString text;
    // The highest byte comes first: 0x54455854 gives 0x54, 0x45, 0x58, 0x54, which reads "TEXT".
    for (int shift = 24; shift >= 0; shift -= 8)
        text += QChar(char16_t((code >> shift) & 0xff));
    return text;
}

} // namespace

std::optional<QColor> InspectorSubItem::labelColor(int label) {
    static const QColor colors[] = {
        QColor::fromRgbF(0.6588f, 0.6588f, 0.6588f), QColor::fromRgbF(0.6431f, 0.8824f, 0.2235f),
        QColor::fromRgbF(0.8f, 0.5059f, 0.8549f),    QColor::fromRgbF(0.3137f, 0.6039f, 1.0f),
        QColor::fromRgbF(0.9725f, 0.9373f, 0.6f),    QColor::fromRgbF(1.0f, 0.3451f, 0.3412f),
        QColor::fromRgbF(1.0f, 0.6745f, 0.2196f)};
    // Labels run from 1 to 7 and the array from 0 to 6, so label 1 takes the first color. Anything
    // else, 0 included, means no color, and this test also keeps the index inside the array.
    if (label < 1 || label > 7) return std::nullopt;
    return colors[label - 1];
}

// An item that exists gets a reveal button and seven attribute rows; an absent one gets only the
// note, and its values_ stays empty. buildFrame has to run first, since it creates box_ and the
// layout that the rest is added to.
InspectorSubItem::InspectorSubItem(const QString& caption, bool exists, QWidget* parent)
    : QFrame(parent), type_(exists ? Attributes : NoItem) {
    buildFrame(caption, exists);
    if (!exists) {
        auto* note = new QLabel(localizedString("The item does not exist on this root."), box_);
        note->setWordWrap(true);
        note->setEnabled(false);
        box_->layout()->addWidget(note);
        return;
    }
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    // The cast relies on buildFrame giving box_ a QVBoxLayout; the plain QLayout that layout()
    // returns offers no addLayout.
    static_cast<QVBoxLayout*>(box_->layout())->addLayout(form);
    // These names are also the keys by which setAttributes and setLabelSwatch find their rows, so
    // a name changed here must be changed there as well.
    for (const char* label :
         {"Kind", "Modified", "Created", "Size", "Label", "Type", "Creator"}) {
        auto* value = new QLabel(box_);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A long value is cut by the panel's width rather than widening the list.
        value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (qstrcmp(label, "Label") == 0) {
            swatch_ = new QLabel(box_);
            swatch_->setFixedSize(14, 14);
            swatch_->setAutoFillBackground(true);
            auto* row = new QHBoxLayout;
            row->addWidget(swatch_);
            row->addWidget(value, 1);
            form->addRow(localizedString(label) + QLatin1Char(':'), row);
        } else {
            form->addRow(localizedString(label) + QLatin1Char(':'), value);
        }
        // The key is stored untranslated, so lookups work whatever language the form shows.
        values_.append({QString::fromLatin1(label), value});
    }
    // Shows "None" and hides the swatch until attributes arrive. It needs both the swatch and the
    // "Label" row, so it comes after the loop.
    setLabelSwatch(0);
}

// The icon and summary are shown for every event; the help button and the table need details. An
// empty details map counts as none.
InspectorSubItem::InspectorSubItem(const QString& caption, Event& event, QWidget* parent)
    : QFrame(parent) {
    const std::optional<QVariantMap>& details = event.details();
    const bool hasDetails = details && !details->isEmpty();
    type_ = hasDetails ? EventWithDetails : EventWithoutDetails;
    // An event panel gets no reveal button.
    buildFrame(caption, false);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(box_);
    static const char* icons[] = {"Success32", "Warning32", "Error32"};
    // The severity indexes the three icons, so it is held to that range: 5 becomes 2 and -1
    // becomes 0.
    const int severity = std::clamp(event.severity(), 0, 2);
    icon->setPixmap(app::namedImage(QString::fromLatin1(icons[severity])));
    top->addWidget(icon, 0, Qt::AlignTop);
    summary_ = new QLabel(localizedObjectFormat("%@:\n%@", {descriptionForSeverity(severity),
                                                            event.shortSummaryString()}),
                          box_);
    summary_->setWordWrap(true);
    top->addWidget(summary_, 1);
    static_cast<QVBoxLayout*>(box_->layout())->addLayout(top);
    if (!hasDetails) return;

    if (const std::optional<QString> anchor =
            helpAnchorForEvent(std::uint32_t(event.code()), *details)) {
        // help_ is set only if a page is found for the anchor, while the button is added in either
        // case.
        if (const std::optional<QString> page = app::helpPageForAnchor(*anchor))
            help_ = QUrl::fromLocalFile(*page);
        auto* help = new QToolButton(box_);
        // The application's own question mark where the theme has no help icon.
        help->setIcon(QIcon::fromTheme(QStringLiteral("help-contents"),
                                       QIcon(QStringLiteral(":/images/question.svg"))));
        help->setToolTip(localizedString("Help"));
        help->setObjectName(QStringLiteral("helpButton"));
        top->addWidget(help, 0, Qt::AlignTop);
        connect(help, &QToolButton::clicked, this,
                [anchor = *anchor] { app::openHelpPage(anchor); });
    }
    rows_ = inspectorEventRows(*details);
    details_ = new QTableWidget(int(rows_.size()), 2, box_);
    details_->horizontalHeader()->hide();
    details_->verticalHeader()->hide();
    details_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    details_->setShowGrid(false);
    details_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    details_->horizontalHeader()->setStretchLastSection(true);
    for (int i = 0; i < rows_.size(); ++i) {
        details_->setItem(i, 0, new QTableWidgetItem(rows_.at(i).key));
        auto* value = new QTableWidgetItem(rows_.at(i).value);
        // The tooltip carries the whole value, which the column may be too narrow to show.
        value->setToolTip(rows_.at(i).value);
        details_->setItem(i, 1, value);
    }
    // The row heights must be settled before they are added up below.
    details_->resizeRowsToContents();
    // The table is made as tall as its contents, so it needs no scrolling of its own. A frame of 1
    // and three rows of 24 give 2 + 72 = 74.
    int height = 2 * details_->frameWidth();
    for (int i = 0; i < rows_.size(); ++i)
        height += details_->rowHeight(i);
    details_->setFixedHeight(std::max(height, 8));
    box_->layout()->addWidget(details_);
}

// The calculation reports into a label of this panel, so it is stopped before the child widgets
// are destroyed.
InspectorSubItem::~InspectorSubItem() {
    stopCalculatingSize();
}

// Both constructors call this before adding content: it creates the disclosure button, the caption
// and the empty box_ that collapsing hides.
void InspectorSubItem::buildFrame(const QString& caption, bool revealable) {
    setFrameShape(QFrame::StyledPanel);
    // Preferred, not capped at the hint: a summary that wraps to more lines gets its height.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 6);
    layout->setSpacing(4);
    auto* header = new QHBoxLayout;
    disclosure_ = new QToolButton(this);
    disclosure_->setArrowType(Qt::DownArrow);
    disclosure_->setAutoRaise(true);
    disclosure_->setCheckable(true);
    disclosure_->setChecked(true);
    connect(disclosure_, &QToolButton::toggled, this,
            [this](bool expanded) { setCollapsed(!expanded); });
    header->addWidget(disclosure_);
    caption_ = new QLabel(caption, this);
    QFont bold = caption_->font();
    bold.setBold(true);
    caption_->setFont(bold);
    header->addWidget(caption_, 1);
    if (revealable) {
        auto* reveal = new QToolButton(this);
        reveal->setObjectName(QStringLiteral("revealButton"));
        reveal->setIcon(QIcon::fromTheme(QStringLiteral("system-file-manager")));
        reveal->setToolTip(localizedString("Show in File Manager"));
        reveal->setAutoRaise(true);
        // The panel only announces the request and passes itself along; the receiver does the
        // revealing.
        connect(reveal, &QToolButton::clicked, this, [this] { emit revealRequested(this); });
        header->addWidget(reveal);
    }
    layout->addLayout(header);
    box_ = new QWidget(this);
    auto* boxLayout = new QVBoxLayout(box_);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box_);
}

QString InspectorSubItem::caption() const {
    return caption_->text();
}

void InspectorSubItem::setCaption(const QString& caption) {
    caption_->setText(caption);
}

// Serves both a click on the disclosure button and calls from code. Setting the state it already
// has does nothing and emits no signal.
void InspectorSubItem::setCollapsed(bool collapsed) {
    if (collapsed == collapsed_) return;
    collapsed_ = collapsed;
    box_->setVisible(!collapsed);
    disclosure_->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
    {
        // When the call comes from code the button has to follow, and without the blocker its
        // toggled signal would call back into this method. After a click it already has the right
        // state.
        const QSignalBlocker quiet(disclosure_);
        disclosure_->setChecked(!collapsed);
    }
    emit collapsedChanged();
}

// Finds the value label of an existing row by its untranslated name; no row is created. The result
// is null for an unknown name and in panels without attribute rows.
QLabel* InspectorSubItem::addValueRow(const QString& label) {
    for (const auto& [name, value] : values_)
        if (name == label) return value;
    return nullptr;
}

void InspectorSubItem::setAttributes(const ipc::PreviewItemAttributes& attributes) {
    // Only attribute panels have the rows looked up below, so this test is what allows the results
    // to be used without a null check.
    if (type_ != Attributes) return;
    addValueRow(QStringLiteral("Kind"))->setText(kindText(attributes.kind));
    addValueRow(QStringLiteral("Modified"))->setText(inspectorDateText(attributes.modDate));
    addValueRow(QStringLiteral("Created"))->setText(inspectorDateText(attributes.creationDate));
    addValueRow(QStringLiteral("Type"))->setText(codeText(attributes.hfsType));
    addValueRow(QStringLiteral("Creator"))->setText(codeText(attributes.hfsCreator));
    setLabelSwatch(attributes.label);
    QLabel* size = addValueRow(QStringLiteral("Size"));
    // Ends the work begun for earlier attributes before the size is set anew, so that an old total
    // cannot overwrite it.
    stopCalculatingSize();
    const QString sizeText = humanizedSize(std::int64_t(attributes.size));
    // Kind 1 is a directory. Anything else, or a directory without a path, shows the size that
    // came with the attributes.
    if (attributes.kind != 1 || attributes.path.isEmpty()) return size->setText(sizeText);
    // Whether the folder lies on the startup volume is looked at off the window's thread: its
    // volume may have stopped answering.
    size->setText(localizedString("Calculating..."));
    // Taken after stopCalculatingSize has raised the counter. If one call holds 5 and a later one
    // 6, the answer to the first finds 6 in sizeAsked_ and is dropped.
    const std::uint64_t asked = sizeAsked_;
    app::runDetached<bool>(
        this,
        [path = attributes.path] { return volumes::mountPathForPath(path) == QLatin1String("/"); },
        [this, size, sizeText, asked, path = attributes.path](bool onStartupVolume) {
            if (asked != sizeAsked_) return;
            // A folder on another volume is not added up; it shows the size from its attributes.
            if (!onStartupVolume) return size->setText(sizeText);
            sizeCalculation_ = std::make_unique<FolderSizeCalculation>(
                path, size, [size](std::int64_t total) { size->setText(humanizedSize(total)); });
        });
}

// Raising the counter voids a volume check still under way, which cannot be stopped here; a
// calculation already begun is stopped and released.
void InspectorSubItem::stopCalculatingSize() {
    ++sizeAsked_;
    if (sizeCalculation_) sizeCalculation_->stop();
    sizeCalculation_.reset();
}

// During the volume check this is still false, although the label already reads "Calculating...",
// because the calculation is created only afterwards.
bool InspectorSubItem::isCalculatingSize() const {
    return sizeCalculation_ && sizeCalculation_->isRunning();
}

void InspectorSubItem::setLabelSwatch(int label) {
    QLabel* text = addValueRow(QStringLiteral("Label"));
    if (!text || !swatch_) return;
    const std::optional<QColor> color = labelColor(label);
    swatch_->setVisible(color.has_value());
    if (color) {
        QPalette palette = swatch_->palette();
        palette.setColor(QPalette::Window, *color);
        swatch_->setPalette(palette);
    }
    // A color speaks for itself, so the text is emptied beside it; "None" appears only when the
    // swatch is hidden.
    text->setText(color ? QString() : localizedString("None"));
}

// Returns what the label shows now: "Calculating..." for a size still awaited, and empty text for
// a colored label or an unknown name.
QString InspectorSubItem::valueText(const QString& label) const {
    for (const auto& [name, value] : values_)
        if (name == label) return value->text();
    return {};
}

// Attribute panels have no summary and give an empty string.
QString InspectorSubItem::summaryText() const {
    return summary_ ? summary_->text() : QString();
}

} // namespace vorn::logs
