// A combo box whose pop-up offers a search line and a check box per entry, to choose several entries.
#include "common/multiselectcombobox.h"

#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>

namespace {

QCheckBox *entryBox(const QListWidget *list, int row)
{
    return qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
}

// A row as high as the widget it holds: the list's own rows follow the font alone and cut the search
// line and the check boxes.
void fitRow(QListWidgetItem *item, const QWidget *widget)
{
    item->setSizeHint(widget->sizeHint());
}

// An entry's text as given: a check box reads "&" as a mnemonic mark, so it shows a copy with every
// "&" doubled (port names come from the switch and may hold one).
const char *const kEntryText = "entryText";

QString entryText(const QCheckBox *box)
{
    return box->property(kEntryText).toString();
}

// Port names hold no spaces, and line breaking keeps "GE1;GE2" together: a zero-width space after each
// separator lets a long list wrap between its entries.
QString wrappable(const QString &text)
{
    return QString(text).replace(QLatin1Char(';'), QStringLiteral(";\u200B"));
}

} // namespace

MultiSelectComboBox::MultiSelectComboBox(QWidget *parent)
    : QComboBox(parent)
    , m_listWidget(new QListWidget(this))
    , m_lineEdit(new QLineEdit(this))
    , m_searchEdit(new QLineEdit(this))
{
    auto *searchItem = new QListWidgetItem(m_listWidget);
    m_searchEdit->setPlaceholderText(QStringLiteral("search......"));
    m_searchEdit->setClearButtonEnabled(true);
    m_listWidget->addItem(searchItem);
    m_listWidget->setItemWidget(searchItem, m_searchEdit);
    fitRow(searchItem, m_searchEdit);

    m_lineEdit->setReadOnly(true);
    m_lineEdit->installEventFilter(this);
    m_lineEdit->setStyleSheet(QStringLiteral(
        "QLineEdit:disabled{background:transparent;} QLineEdit {background:transparent; height: 28px;border: 0px solid #C2C7CA;}"));
    m_lineEdit->setFixedHeight(30);

    setModel(m_listWidget->model());
    setView(m_listWidget);
    setLineEdit(m_lineEdit);
    // A line edit scrolls a long list out of sight; the label in its place wraps it instead.
    m_lineEdit->hide();
    setFocusProxy(nullptr);
    setFocusPolicy(Qt::StrongFocus);
    m_display = new QLabel(this);
    m_display->setObjectName(QStringLiteral("multiSelectDisplay"));
    m_display->setTextFormat(Qt::PlainText);
    m_display->setWordWrap(true);
    m_display->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_display->installEventFilter(this);
    m_display->setGeometry(displayRect());
    // An editable combo box would add the display text as a new row when Enter is pressed in it.
    setInsertPolicy(QComboBox::NoInsert);

    connect(m_searchEdit, &QLineEdit::textChanged, this, &MultiSelectComboBox::onSearch);
    connect(this, QOverload<int>::of(&QComboBox::activated), this, &MultiSelectComboBox::itemClicked);
    // QComboBox writes the current row's (empty) text into its line edit whenever a row is activated or
    // the current row moves; the display line must keep showing the checked entries.
    connect(m_lineEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        const QString shown = selectedItems().join(QLatin1Char(';'));
        if (text != shown)
            m_lineEdit->setText(shown);
        else
            showList(shown);
    });
}

QRect MultiSelectComboBox::displayRect() const
{
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    return style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this).adjusted(2, 0, -2, 0);
}

int MultiSelectComboBox::extraHeight() const
{
    if (m_display == nullptr || m_display->text().isEmpty())
        return 0;
    const int width = displayRect().width();
    const int one = m_display->fontMetrics().height();
    return qMax(0, m_display->heightForWidth(qMax(1, width)) - one);
}

void MultiSelectComboBox::setEmptyText(const QString &text)
{
    m_emptyText = text;
    showList(selectedItems().join(QLatin1Char(';')));
}

void MultiSelectComboBox::showList(const QString &text)
{
    if (m_display == nullptr)
        return;
    m_display->setText(text.isEmpty() ? m_emptyText : wrappable(text));
    const int extra = extraHeight();
    if (extra != m_extra) {
        // A box whose owner fixed its height as well still shows every entry, and gets that height
        // back when the list is short again.
        if (m_fixedHeight == 0 && minimumHeight() == maximumHeight())
            m_fixedHeight = height() - m_extra;
        m_extra = extra;
        updateGeometry();
        if (m_fixedHeight > 0)
            setFixedHeight(m_fixedHeight + m_extra);
    }
    m_display->setGeometry(displayRect());
}

QSize MultiSelectComboBox::sizeHint() const
{
    return QComboBox::sizeHint() + QSize(0, m_extra);
}

QSize MultiSelectComboBox::minimumSizeHint() const
{
    return QComboBox::minimumSizeHint() + QSize(0, m_extra);
}

void MultiSelectComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    showList(m_lineEdit->text());
}

void MultiSelectComboBox::changeEvent(QEvent *event)
{
    QComboBox::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        showList(m_lineEdit->text());
}

void MultiSelectComboBox::addItems(const QStringList &texts)
{
    for (const QString &text : texts) {
        auto *item = new QListWidgetItem(m_listWidget);
        auto *box = new QCheckBox(QString(text).replace(QLatin1Char('&'), QLatin1String("&&")), this);
        box->setProperty(kEntryText, text);
        m_listWidget->addItem(item);
        m_listWidget->setItemWidget(item, box);
        fitRow(item, box);
        connect(box, &QCheckBox::stateChanged, this, &MultiSelectComboBox::stateChange);
    }
}

void MultiSelectComboBox::setSelectedItems(const QStringList &texts)
{
    for (int row = 1; row < m_listWidget->count(); ++row) {
        QCheckBox *box = entryBox(m_listWidget, row);
        if (box != nullptr && texts.contains(entryText(box)))
            box->setChecked(true);
    }
}

QStringList MultiSelectComboBox::selectedItems() const
{
    // Read from the boxes, not by splitting the display text: entry texts may themselves hold ";".
    QStringList texts;
    for (int row = 1; row < m_listWidget->count(); ++row) {
        const QCheckBox *box = entryBox(m_listWidget, row);
        if (box != nullptr && box->isChecked())
            texts << entryText(box);
    }
    return texts;
}

void MultiSelectComboBox::stateChange(int row)
{
    Q_UNUSED(row)
    const QString text = selectedItems().join(QLatin1Char(';'));
    if (text.isEmpty())
        m_lineEdit->clear();
    else
        m_lineEdit->setText(text);
    showList(text);
    // Entry texts come from the switch: a tool tip that looks like markup is still shown as plain text.
    const QString tip = Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
    m_lineEdit->setToolTip(tip);
    m_display->setToolTip(tip);
    emit selectionChange(text);
}

void MultiSelectComboBox::onSearch(const QString &text)
{
    for (int row = 1; row < m_listWidget->count(); ++row) {
        const QCheckBox *box = entryBox(m_listWidget, row);
        const bool match = box != nullptr && entryText(box).contains(text, Qt::CaseInsensitive);
        m_listWidget->item(row)->setHidden(!match);
    }
}

void MultiSelectComboBox::itemClicked(int _index)
{
    if (_index == 0)
        return;
    if (QCheckBox *box = entryBox(m_listWidget, _index))
        box->setChecked(!box->isChecked());
}

bool MultiSelectComboBox::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_lineEdit || watched == m_display) && event->type() == QEvent::MouseButtonRelease
        && isEnabled()) {
        showPopup();
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void MultiSelectComboBox::wheelEvent(QWheelEvent *event)
{
    // The wheel must not walk through the entries of a box whose current index means nothing.
    Q_UNUSED(event)
}

void MultiSelectComboBox::hidePopup()
{
    // Keep the pop-up open while the cursor is over the band one box-height tall just below the box,
    // where the search line sits.
    const QPoint pos = QCursor::pos() - mapToGlobal(QPoint(0, 0));
    if (pos.x() >= 0 && pos.x() <= width() && pos.y() > height() && pos.y() < 2 * height())
        return;
    QComboBox::hidePopup();
}
