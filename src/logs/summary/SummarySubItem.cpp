/*
 * Shows one notice and keeps its text exactly as high as its lines need. The constructor fills the
 * generated form and hands link clicks and the close button to the SummaryController, which takes
 * the notice out of its list. A filter on the text's viewport calls fitText at each resize,
 * because another width wraps the lines differently.
 */
#include "logs/summary/SummarySubItem.h"

#include "app/base/LinkedText.h"
#include "app/roots/NamedImages.h"
#include "core/util/LocalizedString.h"
#include "logs/summary/SummaryController.h"
#include "ui_SummarySubView.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QStyle>
#include <cmath>

namespace vorn::logs {

namespace {

// Indexed by the Severity value, so the order has to match the enum: 0 is Error64, 3 is Success64.
const char* const kSeverityImages[] = {"Error64", "Warning64", "Info64", "Success64"};

} // namespace

SummarySubItem::SummarySubItem(SummaryController& parent, int severity, const QString& title,
                               const QString& text)
    : ui_(std::make_unique<Ui::SummarySubView>()), parent_(parent), severity_(severity) {
    ui_->setupUi(this);
    setObjectName(QStringLiteral("summaryNotice"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // Addition takes any int; one outside the enum would read past the array, so no picture is set
    // for it.
    if (severity >= kError && severity <= kSuccess)
        ui_->icon->setPixmap(app::namedImage(QString::fromLatin1(kSeverityImages[severity])));
    QFont bold = ui_->title->font();
    bold.setBold(true);
    ui_->title->setFont(bold);
    ui_->title->setText(title);
    ui_->title->setVisible(!title.isEmpty());

    QTextBrowser& content = *ui_->contentText;
    // No background of its own: the notice's shows through.
    content.viewport()->setAutoFillBackground(false);
    content.setAttribute(Qt::WA_TranslucentBackground);
    // Without a margin the document's height is that of its lines alone, which fitText uses as the
    // widget's height.
    content.document()->setDocumentMargin(0);
    // The texts keep their double spaces after full stops.
    app::showLinkedText(content,
                        QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(text));
    content.setVisible(!text.isEmpty());
    content.viewport()->installEventFilter(this);
    connect(&content, &QTextBrowser::anchorClicked, this,
            [this](const QUrl& link) { parent_.linkClicked(link); });

    ui_->closeButton->setIcon(QIcon::fromTheme(
        QStringLiteral("window-close"), style()->standardIcon(QStyle::SP_TitleBarCloseButton)));
    ui_->closeButton->setToolTip(localizedString("Close"));
    connect(ui_->closeButton, &QToolButton::clicked, this, [this] { parent_.removeItem(this); });
    fitText();
}

// Defined here because unique_ptr needs the complete Ui::SummarySubView to delete it, and the
// header only declares it.
SummarySubItem::~SummarySubItem() = default;

QString SummarySubItem::title() const {
    return ui_->title->text();
}

QTextBrowser& SummarySubItem::contentText() const {
    return *ui_->contentText;
}

QToolButton& SummarySubItem::closeButton() const {
    return *ui_->closeButton;
}

QLabel& SummarySubItem::icon() const {
    return *ui_->icon;
}

bool SummarySubItem::eventFilter(QObject* watched, QEvent* event) {
    // The resize is only noted; the event still goes on to the viewport.
    if (watched == ui_->contentText->viewport() && event->type() == QEvent::Resize) fitText();
    return QWidget::eventFilter(watched, event);
}

void SummarySubItem::fitText() {
    QTextBrowser& content = *ui_->contentText;
    content.document()->setTextWidth(content.viewport()->width());
    // Rounded up so the last line isn't cut off: 40.2 becomes 41.
    const int height = int(std::ceil(content.document()->size().height()));
    // Setting the height resizes the viewport and brings fitText back through the filter; with the
    // height unchanged it stops there.
    if (content.height() != height) content.setFixedHeight(height);
}

} // namespace vorn::logs
