// The walk over a shown window's texts, and the check that switch texts read as plain text.
#include "windowtexts.h"

#include "fakemark.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeView>

namespace {

// Reports a tooltip as a text of its own over the rectangle of what it belongs to; `index` and
// `item` let a fault name the cell or scene item. With AutoText, Qt::mightBeRichText decides
// whether `shown` is the document's plain text, and `rich` records which way it went.
void visitTip(QWidget *widget, const QRect &rect, const QString &tip, const QModelIndex &index, QGraphicsItem *item,
              const std::function<void(const ShownText &)> &visit)
{
    // An empty tooltip never shows, so nothing is visited.
    if (tip.isEmpty())
        return;
    ShownText t;
    t.kind = ShownText::ToolTip;
    t.widget = widget;
    t.rect = rect;
    t.raw = tip;
    t.shown = renderedText(tip, Qt::AutoText, &t.rich);
    t.index = index;
    t.item = item;
    visit(t);
}

// Visits one text with its raw form and the form as shown, which the caller has already stripped.
// Nothing is visited when `raw` is empty.
void visitPlain(ShownText::Kind kind, QWidget *widget, const QRect &rect, const QString &raw, const QString &shown,
                const std::function<void(const ShownText &)> &visit)
{
    if (raw.isEmpty())
        return;
    ShownText t;
    t.kind = kind;
    t.widget = widget;
    t.rect = rect;
    t.raw = raw;
    t.shown = shown;
    visit(t);
}

// Walks each visible section of a header. Positions come from sectionViewportPosition, so a
// scrolled header gives rectangles in the coordinates of what shows.
void visitHeader(QHeaderView *header, const std::function<void(const ShownText &)> &visit)
{
    QAbstractItemModel *model = header->model();
    if (!model)
        return;
    const Qt::Orientation o = header->orientation();
    for (int s = 0; s < header->count(); ++s) {
        // Hidden and zero-width sections show no text, so there is nothing to measure.
        if (header->isSectionHidden(s) || header->sectionSize(s) <= 0)
            continue;
        // A horizontal section spans the header's full height. A section at viewport x 120, 80
        // wide, in a 30 px high header gives QRect(120, 0, 80, 30).
        const QRect rect = o == Qt::Horizontal
            ? QRect(header->sectionViewportPosition(s), 0, header->sectionSize(s), header->height())
            : QRect(0, header->sectionViewportPosition(s), header->width(), header->sectionSize(s));
        const QString text = model->headerData(s, o, Qt::DisplayRole).toString();
        visitPlain(ShownText::Header, header, rect, text, text, visit);
        // A header tooltip belongs to the section, so it carries no model index.
        visitTip(header, rect, model->headerData(s, o, Qt::ToolTipRole).toString(), QModelIndex(), nullptr, visit);
    }
}

// The items under parent that the view shows: a hidden row or column, a collapsed branch or a column
// of no width has no visual rectangle.
void visitItems(QAbstractItemView *view, const QModelIndex &parent, const std::function<void(const ShownText &)> &visit)
{
    // `model` is used without a null check; visitWidget only calls this when the view has a model.
    QAbstractItemModel *model = view->model();
    auto *tree = qobject_cast<QTreeView *>(view);
    for (int r = 0; r < model->rowCount(parent); ++r) {
        for (int c = 0; c < model->columnCount(parent); ++c) {
            const QModelIndex index = model->index(r, c, parent);
            const QRect rect = view->visualRect(index);
            // visualRect is invalid for an item the view does not show, so that item's tooltip is
            // skipped as well.
            if (!rect.isValid())
                continue;
            const QString text = model->data(index, Qt::DisplayRole).toString();
            if (!text.isEmpty()) {
                ShownText t;
                t.kind = ShownText::Cell;
                // Cell rectangles are in viewport coordinates, so the viewport is the widget;
                // where() names the view in its place.
                t.widget = view->viewport();
                t.rect = rect;
                t.raw = text;
                t.shown = text;
                t.index = index;
                visit(t);
            }
            // The tooltip is visited even when the cell shows no display text.
            visitTip(view->viewport(), rect, model->data(index, Qt::ToolTipRole).toString(), index, nullptr, visit);
        }
        // Children are looked up under column 0 only. Only expanded branches of a tree are walked,
        // so a collapsed row's children are never visited.
        const QModelIndex first = model->index(r, 0, parent);
        if (tree && model->hasChildren(first) && tree->isExpanded(first))
            visitItems(view, first, visit);
    }
}

void visitScene(QGraphicsView *view, const std::function<void(const ShownText &)> &visit)
{
    QGraphicsScene *scene = view->scene();
    if (!scene)
        return;
    // Only the item's own visible flag is checked. An item scrolled out of the view is still
    // visited, with a rectangle outside the viewport.
    for (QGraphicsItem *item : scene->items()) {
        if (!item->isVisible())
            continue;
        // The mapped polygon's bounding rectangle is axis-aligned, so it is larger than the item
        // when the view rotates or shears.
        const QRect rect = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
        QString text;
        // A rich text item is read as plain text, so `raw` and `shown` are the same.
        if (auto *rich = dynamic_cast<QGraphicsTextItem *>(item))
            text = rich->toPlainText();
        else if (auto *simple = dynamic_cast<QGraphicsSimpleTextItem *>(item))
            text = simple->text();
        if (!text.isEmpty()) {
            ShownText t;
            t.kind = ShownText::SceneText;
            t.widget = view->viewport();
            t.rect = rect;
            t.raw = text;
            t.shown = text;
            t.item = item;
            visit(t);
        }
        visitTip(view->viewport(), rect, item->toolTip(), QModelIndex(), item, visit);
    }
}

// Visits the window title (for a window), the tooltip, then the texts of the first kind that
// matches. QHeaderView is a QAbstractItemView, so its branch must come before the general item
// view one; otherwise its sections would be walked as cells.
void visitWidget(QWidget *w, const std::function<void(const ShownText &)> &visit)
{
    if (w->isWindow()) {
        QString title = w->windowTitle();
        // "[*]" is Qt's placeholder for the window-modified mark and is never shown as such.
        visitPlain(ShownText::WindowTitle, w, w->rect(), title, title.remove(QStringLiteral("[*]")), visit);
    }
    visitTip(w, w->rect(), w->toolTip(), QModelIndex(), nullptr, visit);

    if (auto *label = qobject_cast<QLabel *>(w)) {
        ShownText t;
        t.kind = ShownText::Label;
        t.widget = w;
        t.rect = w->rect();
        t.raw = label->text();
        // The label's own text format decides whether the text is rendered as rich text.
        t.shown = renderedText(t.raw, label->textFormat(), &t.rich);
        if (!t.raw.isEmpty())
            visit(t);
    } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
        // Mnemonic ampersands do not show, so they are removed from the shown form.
        visitPlain(ShownText::Button, w, w->rect(), button->text(), withoutMnemonics(button->text()), visit);
    } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
        visitPlain(ShownText::Title, w, w->rect(), box->title(), withoutMnemonics(box->title()), visit);
    } else if (auto *tabs = qobject_cast<QTabBar *>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabVisible(i))
                continue;
            const QRect rect = tabs->tabRect(i);
            visitPlain(ShownText::Title, w, rect, tabs->tabText(i), withoutMnemonics(tabs->tabText(i)), visit);
            visitTip(w, rect, tabs->tabToolTip(i), QModelIndex(), nullptr, visit);
        }
    } else if (auto *line = qobject_cast<QLineEdit *>(w)) {
        // The Password and NoEcho modes hide their characters, so their text is not a shown text.
        if (line->echoMode() == QLineEdit::Normal || line->echoMode() == QLineEdit::PasswordEchoOnEdit) {
            // The placeholder counts only while the text is empty, so an edit reports either its
            // text or its placeholder, never both.
            const QString text = line->text().isEmpty() ? line->placeholderText() : line->text();
            visitPlain(ShownText::Edit, w, w->rect(), text, text, visit);
        }
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        // An editable box shows its line edit, walked as a widget of its own.
        if (!combo->isEditable())
            visitPlain(ShownText::Edit, w, w->rect(), combo->currentText(), combo->currentText(), visit);
    } else if (auto *edit = qobject_cast<QTextEdit *>(w)) {
        // Only the plain text is taken, so the record's `rich` flag keeps its default.
        const QString text = edit->toPlainText();
        visitPlain(ShownText::Edit, w, w->rect(), text, text, visit);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        const QString text = plain->toPlainText();
        visitPlain(ShownText::Edit, w, w->rect(), text, text, visit);
    } else if (auto *header = qobject_cast<QHeaderView *>(w)) {
        visitHeader(header, visit);
    } else if (auto *graphics = qobject_cast<QGraphicsView *>(w)) {
        visitScene(graphics, visit);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
        if (view->model())
            visitItems(view, view->rootIndex(), visit);
    }
}

// Builds the class name, then the object name if it has one; for example, a QPushButton named
// "save" gives "QPushButton save". A null object gives "(gone)".
QString describe(const QObject *o)
{
    if (!o)
        return QStringLiteral("(gone)");
    const QString name = o->objectName();
    return name.isEmpty() ? QString::fromLatin1(o->metaObject()->className())
                          : QStringLiteral("%1 %2").arg(QString::fromLatin1(o->metaObject()->className()), name);
}

} // namespace

QString ShownText::where() const
{
    // Indexed by `kind`, so the entries must follow the order of ShownText::Kind.
    static const char *const kinds[] = {"label",  "button", "title", "window title", "tooltip",
                                        "cell",   "header", "edit",  "scene text"};
    // A viewport says little: name its view.
    const QWidget *owner = widget;
    // Only the scroll area's actual viewport is replaced by its area; any other child keeps its
    // own name.
    if (auto *area = widget ? qobject_cast<QAbstractScrollArea *>(widget->parentWidget()) : nullptr) {
        if (area->viewport() == widget)
            owner = area;
    }
    // For example: "cell of QTableView devices (row 2, column 1) in MainWindow main".
    QString out = QStringLiteral("%1 of %2").arg(QLatin1String(kinds[kind]), describe(owner));
    if (index.isValid())
        out += QStringLiteral(" (row %1, column %2)").arg(index.row()).arg(index.column());
    if (widget)
        out += QStringLiteral(" in %1").arg(describe(widget->window()));
    return out;
}

// With AutoText, Qt::mightBeRichText decides whether the text is rich. Without the Markdown reader
// in Qt, Markdown text goes to setHtml instead.
QString renderedText(const QString &text, Qt::TextFormat format, bool *rich)
{
    const bool isRich = format == Qt::RichText || format == Qt::MarkdownText
        || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich)
        *rich = isRich;
    if (!isRich)
        return text;
    QTextDocument doc;
#if QT_CONFIG(textmarkdownreader)
    if (format == Qt::MarkdownText) {
        doc.setMarkdown(text);
        return doc.toPlainText();
    }
#endif
    doc.setHtml(text);
    return doc.toPlainText();
}

// Example: "Save && &Quit" becomes "Save & Quit". A trailing lone '&' is kept, since no character
// follows it.
QString withoutMnemonics(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&') && i + 1 < text.size())
            ++i;  // "&&" shows one '&'; "&x" shows x, underlined
        out += text.at(i);
    }
    return out;
}

// findChildren recurses, so child windows and dialogs parented to `window` are walked too.
// isVisible is false under any hidden ancestor, so hidden subtrees are skipped.
void forEachShownText(QWidget *window, const std::function<void(const ShownText &)> &visit)
{
    if (!window || !window->isVisible())
        return;
    visitWidget(window, visit);
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (w->isVisible())
            visitWidget(w, visit);
    }
}

QList<ShownText> shownTexts(QWidget *window)
{
    QList<ShownText> out;
    // Each ShownText is copied into the list in visit order.
    forEachShownText(window, [&](const ShownText &t) { out << t; });
    return out;
}

// Counts every text whose raw or shown form contains the fake-mark token. One of these is a fault
// when its shown form lacks the mark. An empty result with *marked at 0 means no marked text was
// found at all, not that all of them passed.
QStringList switchMarkupRendered(QWidget *window, int *marked)
{
    const QString token = QString::fromLatin1(kFakeMarkToken);
    const QString mark = QString::fromLatin1(kFakeMark);
    QStringList out;
    int seen = 0;
    forEachShownText(window, [&](const ShownText &t) {
        if (!t.raw.contains(token) && !t.shown.contains(token))
            return;
        ++seen;
        if (!t.shown.contains(mark))
            out << QStringLiteral("%1: shown \"%2\"").arg(t.where(), t.shown);
    });
    if (marked)
        *marked = seen;
    return out;
}
