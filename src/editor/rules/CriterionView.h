#pragma once

#include <QFrame>
#include <QList>
#include <QVariantHash>

class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vorn::store {
class ObjectContext;
}

namespace vorn::model {
class RuleCriterion;
}

namespace vorn::editor {

class CriteriaController;

// One row of a rule's criteria: it edits one test of an item by attribute, relation and value,
// or, as a group row, joins the rows below it by all or any. The row keeps what was typed for
// every attribute while the user switches between them, and takes every attribute's value at
// once from a file dropped on it or chosen. It holds copies of a criterion's values, never the
// entity: entities are made anew by ruleCriterion().
class CriterionView : public QFrame {
    Q_OBJECT
public:
    // A blank row: a specific file, not yet chosen.
    explicit CriterionView(CriteriaController* controller, QWidget* parent = nullptr);
    // A row showing the criterion; a group's members become its sub-rows, in their order.
    CriterionView(CriteriaController* controller, const model::RuleCriterion& criterion,
                  QWidget* parent = nullptr);
    // Deletes the sub-rows.
    ~CriterionView() override;

    int mode() const { return mode_; }
    int attr() const { return attr_; }
    bool isGroup() const { return mode_ == 12; }
    const QVariantHash& values() const { return values_; }

    // The tree of rows (a group's sub-rows are owned by it, not by a widget).
    const QList<CriterionView*>& children() const { return children_; }
    CriterionView* parentCrit() const { return parent_; }
    void insertChild(int index, CriterionView* child);
    // Takes the row out of the children; it is no longer owned.
    void takeChild(CriterionView* child);
    // This row, or one of its ancestors, is `node`.
    bool isDescendantOfNode(const CriterionView* node) const;
    bool isDescendantOfNodeInArray(const QList<CriterionView*>& nodes) const;
    // Hides every descendant row's view.
    void removeChildrenFromSuperview();

    // A new criterion in the context made from the controls, a group's with its members'
    // (numbered 0, 1, 2...); nullptr while a field holds input it refuses. matchAll is not set.
    model::RuleCriterion* ruleCriterion(store::ObjectContext& context) const;
    // Every shown field of this row and its sub-rows holds acceptable input.
    bool hasAcceptableInput() const;

    // Switches to testing another attribute (a tag of the attribute menu), keeping what each
    // attribute was given.
    void goToAttribute(int attr);
    // Turns the row into a group of all members.
    void goToBooleanMode();
    // Controls of the current attribute into the value cache, and back.
    void saveValue();
    void reloadInterfaceFromValues();

    // Takes every attribute's value from the file (nothing for an empty path); a file whose
    // attributes can't be read still gives its path, name and extension.
    void processInputPath(const QString& path);
    // Asks for a file or a folder in a window-modal open panel, hidden ones shown, and takes
    // the one chosen.
    void chooseFile();

    // The row's text fields for the keyboard loop, nullptr where it has none.
    QWidget* firstInputField() const;
    QWidget* secondInputField() const;

    void setDelCriterionEnabled(bool enabled);
    // The row's own add and delete buttons (hidden unless the controller shows them).
    void setRowButtonsVisible(bool visible);

    // The controls, for the controllers and tests.
    QComboBox* attributePopUp() const { return attributePopUp_; }
    // The relation menu of the shown controls (the group's all/any menu for a group row).
    QComboBox* relationPopUp() const;
    QLineEdit* textField() const;
    QLineEdit* countField() const { return countField_; }
    QComboBox* dateUnitPopUp() const { return dateUnitPopUp_; }
    QDateTimeEdit* dateField() const { return dateField_; }
    QComboBox* kindPopUp() const { return kindPopUp_; }
    QComboBox* labelPopUp() const { return labelPopUp_; }
    QLineEdit* sizeField() const { return sizeField_; }
    QComboBox* sizeUnitPopUp() const { return sizeUnitPopUp_; }
    QLineEdit* typeField() const { return typeField_; }
    QLineEdit* xattrKeyField() const { return xattrKeyField_; }
    QLineEdit* xattrValueField() const { return xattrValueField_; }
    QPushButton* chooseButton() const { return chooseButton_; }
    QLabel* fileIconView() const { return fileIconView_; }
    // A specific file is shown with its icon once one is set.
    bool specificFileIsSet() const;

signals:
    // A field's input changed, so its acceptability may have.
    void inputChanged();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void buildControls();
    void fillFromCriterion(const model::RuleCriterion& criterion);
    void showMode(int mode);
    void resetControlsOfAttribute();
    void selectTag(QComboBox* menu, int tag) const;
    int tagOf(const QComboBox* menu) const;
    void showSpecificFile(const QString& path);
    void showSpecificFileIcon();
    void setDateRelation(int rel);
    void dateRelationChosen();
    void sizeUnitChosen();
    void setDropHighlight(bool on);

    CriteriaController* controller_;
    int mode_ = 2;
    int attr_ = 14;
    QVariantHash values_;
    QList<CriterionView*> children_;
    CriterionView* parent_ = nullptr;

    QComboBox* attributePopUp_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QComboBox* nameRelationPopUp_ = nullptr;
    QLineEdit* nameTextField_ = nullptr;
    QComboBox* pathRelationPopUp_ = nullptr;
    QLineEdit* pathTextField_ = nullptr;
    QComboBox* fileRelationPopUp_ = nullptr;
    QLabel* fileIconView_ = nullptr;
    QString iconFile_;
    QLineEdit* fileTextField_ = nullptr;
    QPushButton* chooseButton_ = nullptr;
    QComboBox* dateRelationPopUp_ = nullptr;
    QLineEdit* countField_ = nullptr;
    QComboBox* dateUnitPopUp_ = nullptr;
    QDateTimeEdit* dateField_ = nullptr;
    QComboBox* kindRelationPopUp_ = nullptr;
    QComboBox* kindPopUp_ = nullptr;
    QComboBox* labelRelationPopUp_ = nullptr;
    QComboBox* labelPopUp_ = nullptr;
    QComboBox* sizeRelationPopUp_ = nullptr;
    QLineEdit* sizeField_ = nullptr;
    QComboBox* sizeUnitPopUp_ = nullptr;
    int sizeUnit_ = 4;
    QComboBox* typeRelationPopUp_ = nullptr;
    QLineEdit* typeField_ = nullptr;
    QComboBox* visiblePopUp_ = nullptr;
    QLineEdit* xattrKeyField_ = nullptr;
    QComboBox* xattrRelationPopUp_ = nullptr;
    QLineEdit* xattrValueField_ = nullptr;
    QComboBox* booleanPopUp_ = nullptr;
    QToolButton* addButton_ = nullptr;
    QToolButton* delButton_ = nullptr;
};

} // namespace vorn::editor
