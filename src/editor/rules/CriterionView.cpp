/*
 * Builds and runs one row of the criteria editor: an attribute menu beside a stack of control
 * pages. attr_ is what the row tests and mode_ which controls it shows; showMode sets mode_, the
 * page and the visible fields together, and relationPopUp and the field getters answer from mode_.
 * Choosing another attribute saves the old value, clears the new controls, then refills them from
 * saved values. Group rows also hold child rows, linked through parent_ and children_. Edits are
 * announced by inputChanged, while adding, removing and pressing rows goes to the controller,
 * which may be null.
 */
#include "editor/rules/CriterionView.h"

#include "app/roots/PlaceLooks.h"
#include "editor/rules/CriteriaController.h"
#include "editor/rules/CriterionCodes.h"
#include "editor/rules/CriterionKinds.h"
#include "editor/rules/LabelMenuSwatch.h"
#include "widgets/FileOrFolderPanel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace vorn::editor {

namespace {

// Pages of the control sets; the three date modes share one.
enum Page {
    // The order must match the order of the page() calls in buildControls, because QStackedWidget
    // numbers its pages as they are added.
    kNamePage,
    kPathPage,
    kFilePage,
    kDatePage,
    kKindPage,
    kLabelPage,
    kSizePage,
    kTypePage,
    kVisiblePage,
    kXattrPage,
    kBooleanPage
};

int pageOfMode(int mode) {
    // Indexed by CriterionMode, so the entries must follow that enum: mode 8, for instance, gives
    // kSizePage. A mode outside 0 to 12 gives kFilePage.
    static constexpr int pages[] = {kNamePage,    kPathPage,  kFilePage,   kDatePage, kDatePage,
                                    kDatePage,    kKindPage,  kLabelPage,  kSizePage, kTypePage,
                                    kVisiblePage, kXattrPage, kBooleanPage};
    return mode >= 0 && mode <= kBooleanMode ? pages[mode] : kFilePage;
}

QComboBox* menuOf(const QList<MenuItem>& items, QWidget* parent) {
    auto* menu = new QComboBox(parent);
    for (const MenuItem& item : items)
        menu->addItem(item.title, item.tag);
    return menu;
}

QWidget* page(QStackedWidget* pages, const QList<QWidget*>& controls) {
    auto* widget = new QWidget(pages);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* control : controls) {
        control->setParent(widget);
        layout->addWidget(control, qobject_cast<QLineEdit*>(control) ? 1 : 0);
    }
    layout->addStretch(0);
    pages->addWidget(widget);
    return widget;
}

// The locale's short date and time, with the year written in full: two digits would leave the
// century to guesswork.
QString dateTimeFormat() {
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::ShortFormat);
    // "M/d/yy" becomes "M/d/yyyy". The test comes first because replacing inside a format that
    // already has "yyyy" would double it.
    if (!date.contains(QLatin1String("yyyy")))
        date.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return date + u' ' + locale.timeFormat(QLocale::ShortFormat);
}

} // namespace

CriterionView::CriterionView(CriteriaController* controller, QWidget* parent)
    : QFrame(parent), controller_(controller) {
    buildControls();
    showMode(kSpecificFileMode);
}

CriterionView::~CriterionView() {
    // Rows are widgets of the view that shows them too, which may delete them in any order.
    if (parent_) parent_->children_.removeOne(this);
    // children_ is emptied and each child's parent_ cleared before the delete, so a child's
    // destructor doesn't reach back and change the list being walked.
    const QList<CriterionView*> children = std::exchange(children_, {});
    for (CriterionView* child : children) {
        child->parent_ = nullptr;
        delete child;
    }
}

void CriterionView::buildControls() {
    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    attributePopUp_ = menuOf(attributeMenuItems(), this);
    attributePopUp_->setObjectName(QStringLiteral("attributePopUp"));
    pages_ = new QStackedWidget(this);

    nameRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Text), this);
    nameTextField_ = new QLineEdit(this);
    page(pages_, {nameRelationPopUp_, nameTextField_});

    pathRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Text), this);
    pathTextField_ = new QLineEdit(this);
    page(pages_, {pathRelationPopUp_, pathTextField_});

    fileRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::SpecificFile), this);
    fileIconView_ = new QLabel(this);
    fileIconView_->setFixedSize(16, 16);
    // The file may lie on a volume that stopped answering: its icon comes once it is looked at.
    connect(&app::PlaceLooks::shared(), &app::PlaceLooks::placeSeen, this,
            [this](const QString& path) {
                if (path == iconFile_) showSpecificFileIcon();
            });
    fileTextField_ = new QLineEdit(this);
    fileTextField_->setPlaceholderText(tr("Drop a file or folder here"));
    chooseButton_ = new QPushButton(tr("Choose…"), this);
    page(pages_, {fileRelationPopUp_, fileIconView_, fileTextField_, chooseButton_});

    dateRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Date), this);
    countField_ = new QLineEdit(QStringLiteral("1"), this);
    countField_->setValidator(
        new QIntValidator(0, std::numeric_limits<qint32>::max(), countField_));
    countField_->setMaximumWidth(60);
    dateUnitPopUp_ = menuOf(dateUnitMenuItems(), this);
    dateField_ = new QDateTimeEdit(this);
    dateField_->setDisplayFormat(dateTimeFormat());
    dateField_->setCalendarPopup(true);
    const QDateTime now = QDateTime::currentDateTime();
    // Seconds are dropped, so 14:35:27 starts as 14:35:00; the field would otherwise hold a part
    // that a short time format usually doesn't show.
    dateField_->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), now.time().minute())));
    page(pages_, {dateRelationPopUp_, countField_, dateUnitPopUp_, dateField_});

    kindRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Number), this);
    kindPopUp_ = menuOf(kindMenuItems(), this);
    page(pages_, {kindRelationPopUp_, kindPopUp_});

    labelRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Number), this);
    labelPopUp_ = new QComboBox(this);
    setLabelSelectionMenuNames(*labelPopUp_);
    page(pages_, {labelRelationPopUp_, labelPopUp_});

    sizeRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Number), this);
    sizeField_ = new QLineEdit(QStringLiteral("1"), this);
    sizeUnitPopUp_ = menuOf(sizeUnitMenuItems(), this);
    // The validator reads sizeUnit_, not the menu: when sizeUnitChosen checks a new unit the menu
    // has already changed, and the text must still be judged by the old unit.
    sizeField_->setValidator(new SizeValidator([this] { return sizeUnit_; }, sizeField_));
    page(pages_, {sizeRelationPopUp_, sizeField_, sizeUnitPopUp_});

    typeRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Number), this);
    typeField_ = new QLineEdit(this);
    typeField_->setValidator(new FourCharCodeValidator(typeField_));
    typeField_->setPlaceholderText(tr("four characters"));
    page(pages_, {typeRelationPopUp_, typeField_});

    visiblePopUp_ = menuOf(relationMenuItems(RelationMenu::Visibility), this);
    page(pages_, {visiblePopUp_});

    xattrKeyField_ = new QLineEdit(this);
    xattrKeyField_->setPlaceholderText(tr("name"));
    xattrRelationPopUp_ = menuOf(relationMenuItems(RelationMenu::Text), this);
    xattrValueField_ = new QLineEdit(this);
    page(pages_, {xattrKeyField_, xattrRelationPopUp_, xattrValueField_});

    booleanPopUp_ = menuOf(relationMenuItems(RelationMenu::Group), this);
    auto* ofTheFollowing = new QLabel(tr("of the following are true"), this);
    page(pages_, {booleanPopUp_, ofTheFollowing});

    addButton_ = new QToolButton(this);
    addButton_->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    addButton_->setToolTip(tr("Add a criterion"));
    delButton_ = new QToolButton(this);
    delButton_->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    delButton_->setToolTip(tr("Remove this criterion"));
    setRowButtonsVisible(false);

    layout->addWidget(attributePopUp_);
    layout->addWidget(pages_, 1);
    layout->addWidget(addButton_);
    layout->addWidget(delButton_);

    // activated fires for a user's choice but not for setCurrentIndex, so selecting an item from
    // code doesn't start these handlers again.
    connect(attributePopUp_, &QComboBox::activated, this,
            [this] { goToAttribute(tagOf(attributePopUp_)); });
    connect(dateRelationPopUp_, &QComboBox::activated, this, [this] { dateRelationChosen(); });
    connect(sizeUnitPopUp_, &QComboBox::activated, this, [this] { sizeUnitChosen(); });
    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(addButton_, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->newCriterion();
    });
    connect(delButton_, &QToolButton::clicked, this, [this] {
        if (controller_) controller_->delCriterion(this);
    });
    for (QLineEdit* field : {nameTextField_, pathTextField_, fileTextField_, countField_,
                             sizeField_, typeField_, xattrKeyField_, xattrValueField_})
        connect(field, &QLineEdit::textChanged, this, &CriterionView::inputChanged);
}

// An index out of range is clamped: with 3 children, -1 inserts at 0 and 9 appends. The child
// isn't removed from a former parent, so take it from there with takeChild first, or two lists
// will hold it.
void CriterionView::insertChild(int index, CriterionView* child) {
    children_.insert(qBound(0, index, int(children_.size())), child);
    child->parent_ = this;
}

void CriterionView::takeChild(CriterionView* child) {
    if (children_.removeOne(child)) child->parent_ = nullptr;
}

// Walks up from this row and counts the row itself, so a node is a descendant of itself. Null
// gives false.
bool CriterionView::isDescendantOfNode(const CriterionView* node) const {
    for (const CriterionView* row = this; row; row = row->parent_)
        if (row == node) return true;
    return false;
}

bool CriterionView::isDescendantOfNodeInArray(const QList<CriterionView*>& nodes) const {
    for (const CriterionView* node : nodes)
        if (isDescendantOfNode(node)) return true;
    return false;
}

// Hides every row below this one, at any depth, but not the row itself. The rows stay in children_
// and keep their widget parent.
void CriterionView::removeChildrenFromSuperview() {
    for (CriterionView* child : std::as_const(children_)) {
        child->removeChildrenFromSuperview();
        child->hide();
    }
}

// Checks only the field of the current mode, so leftover text on a hidden page can't block the
// row. A group is acceptable when all its rows are, and an empty group is too.
bool CriterionView::hasAcceptableInput() const {
    if (mode_ == kSizeMode && !sizeField_->hasAcceptableInput()) return false;
    if (mode_ == kTypeMode && !typeField_->hasAcceptableInput()) return false;
    if (mode_ == kDateWithinMode && !countField_->hasAcceptableInput()) return false;
    for (const CriterionView* child : children_)
        if (!child->hasAcceptableInput()) return false;
    return true;
}

void CriterionView::goToAttribute(int attr) {
    if (attr == kAttrGroup) return goToBooleanMode();
    // Saved while attr_ and the controls still belong to the old attribute. The new controls are
    // then cleared before the reload, so that input left from an earlier visit doesn't pass for a
    // saved value.
    saveValue();
    attr_ = attr;
    resetControlsOfAttribute();
    reloadInterfaceFromValues();
    if (attr == kAttrDateModified || attr == kAttrDateCreated) {
        // The relation selected in the date menu decides which of the three date modes opens; "is
        // today" gives kDateMode, which has no input fields.
        showMode(dateModeOfRelation(tagOf(dateRelationPopUp_)));
    } else {
        if (QComboBox* relations = relationPopUp()) relations->setCurrentIndex(0);
        showMode(modeOfAttribute(attr, kRelIs));
    }
    emit inputChanged();
}

// Starts a group with "All". Unlike the other attributes this saves no earlier value and emits no
// inputChanged, so a caller that needs either must do it.
void CriterionView::goToBooleanMode() {
    attr_ = kAttrGroup;
    selectTag(booleanPopUp_, kGroupAll);
    showMode(kBooleanMode);
}

void CriterionView::resetControlsOfAttribute() {
    switch (modeOfAttribute(attr_, kRelIs)) {
    case kNameMode:
        nameTextField_->clear();
        break;
    case kPathMode:
        pathTextField_->clear();
        break;
    case kSpecificFileMode:
        showSpecificFile({});
        break;
    case kKindMode:
        kindPopUp_->setCurrentIndex(0);
        break;
    case kLabelMode:
        labelPopUp_->setCurrentIndex(0);
        break;
    case kSizeMode:
        sizeUnitPopUp_->setCurrentIndex(0);
        // setCurrentIndex doesn't fire activated, so sizeUnit_ is set by hand. It must come before
        // setText, whose inputChanged would otherwise let listeners read the new text in the old
        // unit.
        sizeUnit_ = kSizeUnitBytes;
        sizeField_->setText(QStringLiteral("1"));
        break;
    case kTypeMode:
        typeField_->clear();
        break;
    case kXattrMode:
        xattrKeyField_->clear();
        xattrValueField_->clear();
        break;
    default:
        // A date keeps its relation, and its date until the cache has one.
        break;
    }
}

void CriterionView::showMode(int mode) {
    mode_ = mode;
    pages_->setCurrentIndex(pageOfMode(mode));
    attributePopUp_->setVisible(mode != kBooleanMode);
    if (mode != kBooleanMode) selectTag(attributePopUp_, attr_);
    const bool within = mode == kDateWithinMode;
    countField_->setVisible(within);
    dateUnitPopUp_->setVisible(within);
    dateField_->setVisible(mode == kDateSpecifyMode);
    // The visible fields have just changed, so the controller is told to reset its key order. The
    // constructor comes through here too, so this call can reach the controller before it has been
    // given the row.
    if (controller_) controller_->resetNextKeyOrder();
}

void CriterionView::setDateRelation(int rel) {
    selectTag(dateRelationPopUp_, rel);
}

void CriterionView::dateRelationChosen() {
    saveValue();
    const int mode = dateModeOfRelation(tagOf(dateRelationPopUp_));
    // Entering this mode starts at 1 day; choosing the same relation again keeps the count typed.
    // The defaults go in before the reload, so that saved values can replace them.
    if (mode == kDateWithinMode && mode_ != kDateWithinMode) {
        countField_->setText(QStringLiteral("1"));
        dateUnitPopUp_->setCurrentIndex(0);
    }
    showMode(mode);
    reloadInterfaceFromValues();
    emit inputChanged();
}

// The number isn't converted: "2" KB becomes "2" MB. "20000000000" bytes can't become GB, as about
// 2.1e19 bytes exceed the 64-bit limit of about 1.8e19, so the menu goes back to the old unit.
void CriterionView::sizeUnitChosen() {
    const int unit = tagOf(sizeUnitPopUp_);
    // A size that the new unit would carry past 64 bits keeps the old unit.
    if (!sizeField_->text().isEmpty() && sizeField_->hasAcceptableInput() &&
        !bytesFromSizeText(sizeField_->text(), unit)) {
        selectTag(sizeUnitPopUp_, sizeUnit_);
        return;
    }
    sizeUnit_ = unit;
    emit inputChanged();
}

QComboBox* CriterionView::relationPopUp() const {
    // Goes by page rather than mode, so the three date modes give one menu and an unknown mode
    // gives the file menu, in line with the page shown.
    switch (pageOfMode(mode_)) {
    case kNamePage:
        return nameRelationPopUp_;
    case kPathPage:
        return pathRelationPopUp_;
    case kFilePage:
        return fileRelationPopUp_;
    case kDatePage:
        return dateRelationPopUp_;
    case kKindPage:
        return kindRelationPopUp_;
    case kLabelPage:
        return labelRelationPopUp_;
    case kSizePage:
        return sizeRelationPopUp_;
    case kTypePage:
        return typeRelationPopUp_;
    case kVisiblePage:
        return visiblePopUp_;
    case kXattrPage:
        return xattrRelationPopUp_;
    default:
        return booleanPopUp_;
    }
}

QLineEdit* CriterionView::textField() const {
    switch (mode_) {
    case kNameMode:
        return nameTextField_;
    case kPathMode:
        return pathTextField_;
    case kSpecificFileMode:
        return fileTextField_;
    default:
        return nullptr;
    }
}

// Null for the modes that offer menus alone: kind, label, visibility, group and "is today".
QWidget* CriterionView::firstInputField() const {
    if (QLineEdit* text = textField()) return text;
    switch (mode_) {
    case kDateWithinMode:
        return countField_;
    case kDateSpecifyMode:
        return dateField_;
    case kSizeMode:
        return sizeField_;
    case kTypeMode:
        return typeField_;
    case kXattrMode:
        return xattrKeyField_;
    default:
        return nullptr;
    }
}

QWidget* CriterionView::secondInputField() const {
    return mode_ == kXattrMode ? xattrValueField_ : nullptr;
}

void CriterionView::setDelCriterionEnabled(bool enabled) {
    delButton_->setEnabled(enabled);
}

void CriterionView::setRowButtonsVisible(bool visible) {
    addButton_->setVisible(visible);
    delButton_->setVisible(visible);
}

bool CriterionView::specificFileIsSet() const {
    return !fileTextField_->text().isEmpty();
}

// A tag the menu lacks leaves the selection as it was, so a stored relation has to be mapped
// first, as shownRelation does.
void CriterionView::selectTag(QComboBox* menu, int tag) const {
    const int index = menu->findData(tag);
    if (index >= 0) menu->setCurrentIndex(index);
}

int CriterionView::tagOf(const QComboBox* menu) const {
    return menu->currentData().toInt();
}

void CriterionView::chooseFile() {
    auto* panel = new widgets::FileOrFolderPanel(window(), tr("Choose a File or Folder"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setLabelText(QFileDialog::Accept, tr("Choose"));
    panel->setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The row may go while the panel is open (its rule's sheet cancelled).
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        if (result == QDialog::Accepted && !panel->selectedFiles().isEmpty())
            processInputPath(panel->selectedFiles().constFirst());
    });
    // open returns at once and the answer comes later through finished, so nothing after this call
    // can count on a chosen file. The panel deletes itself on close.
    panel->open();
}

void CriterionView::setDropHighlight(bool on) {
    setFrameShape(on ? QFrame::Box : QFrame::NoFrame);
}

namespace {

QString firstDroppedFile(const QMimeData* data) {
    // Only the first URL counts; a web address gives an empty path, which the drag handlers take
    // as nothing usable.
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    const QUrl first = data->urls().constFirst();
    return first.isLocalFile() ? first.toLocalFile() : QString();
}

} // namespace

void CriterionView::dragEnterEvent(QDragEnterEvent* event) {
    // Criterion rows being dragged carry no URLs, so they are ignored here and Qt can offer the
    // drag to the widget behind.
    if (firstDroppedFile(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    setDropHighlight(true);
    // A link action tells the source that its file is only referred to; a move could make it
    // remove the file.
    event->setDropAction(Qt::LinkAction);
    event->accept();
}

void CriterionView::dragLeaveEvent(QDragLeaveEvent*) {
    setDropHighlight(false);
}

void CriterionView::dropEvent(QDropEvent* event) {
    // Qt sends no leave event after a drop, so the frame is cleared here, before the path is
    // looked at.
    setDropHighlight(false);
    const QString path = firstDroppedFile(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::LinkAction);
    event->accept();
    processInputPath(path);
}

void CriterionView::mousePressEvent(QMouseEvent* event) {
    // The controller hears of the press before QFrame's handler, which ignores the event so that
    // it goes on to the parent widget.
    if (controller_) controller_->rowPressed(this);
    QFrame::mousePressEvent(event);
}

} // namespace vorn::editor
