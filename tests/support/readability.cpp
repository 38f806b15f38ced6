// The readability check of a shown window: contrast from the rendered pixels, fit from the size hints,
// on/off from the indicators' two looks.
#include "support/readability.h"

#include "support/artifact.h"
#include "support/windowtexts.h"

#include "common/apptranslator.h"
#include "common/checkboxheaderview.h"
#include "common/startuplook.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>

#include <cmath>
#include <algorithm>
#include <functional>
#include <vector>

namespace readability {

namespace {

QString g_language = QStringLiteral("zh");

// Minimum contrast ratios from WCAG: text of normal size needs 4.5, and text that isLarge()
// accepts needs 3.0.
constexpr double kNormalText = 4.5;
constexpr double kLargeText = 3.0;
// A picture that tells what a control does (WCAG 2.1 1.4.11, non-text contrast).
constexpr double kPicture = 3.0;
// The ratio a checked indicator's look must reach against the colour around it, both for buttons
// in onOff and for check cells in cells().
constexpr double kIndicator = 3.0;
// The margin in pixels that measured glyphs must keep from each edge of their box, used by spare()
// and by the header check box.
constexpr int kSpare = 2;

// Converts one 8-bit sRGB channel to linear light, the first step of WCAG relative luminance. For
// example, 255 gives 1.0, 0 gives 0, and a value of 10 or less (s ≤ 0.03928) takes the linear
// branch.
double channel(int c)
{
    const double s = c / 255.0;
    return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// Relative luminance from 0 to 1. White gives 1 and black gives 0, so white on black has the ratio
// (1 + 0.05) / (0 + 0.05) = 21, the highest possible.
double luminance(QRgb c)
{
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// Formats a colour as "#rrggbb" for fault messages.
QString hex(QRgb c)
{
    return QColor(c).name();
}

// Quotes a text on one line for fault messages. A text longer than 40 characters keeps its first
// 39 plus an ellipsis, so 50 characters become 40 inside the quotes.
QString shortText(QString text)
{
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() > 40)
        text = text.left(39) + QChar(0x2026);
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Names a widget as ClassName, or ClassName#objectName when it has a name; every fault line starts
// with this.
QString describe(const QWidget *w)
{
    QString name = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty())
        name += QLatin1Char('#') + w->objectName();
    return name;
}

// Text counts as large at 24 px and up, or when bold at 18.7 px or more; px * 10 >= 187 keeps that
// test in integers. For example, a bold 19 px font gives 190 and counts as large, while a bold 18
// px font gives 180 and must reach 4.5.
bool isLarge(const QFont &font)
{
    const int px = QFontInfo(font).pixelSize();
    return px >= 24 || (font.weight() >= QFont::Bold && px * 10 >= 187);
}

// The region of the window where `w` is seen: its rectangle cut by every ancestor's, window coordinates.
QRect seenRect(const QWidget *w, const QWidget *window)
{
    // A pop-up is a window with a parent (a combo box's list): its ancestors are not around it.
    if (w == window)
        return window->rect();
    // Starts from the widget's own rectangle in window coordinates and cuts it by each ancestor up
    // to the window. A child scrolled out of a viewport therefore ends up empty or partial.
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget *p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r & window->rect();
}

// Grabs a region of the window and converts it to RGB32, so pixels from two grabs can be compared
// by value.
QImage grabArea(QWidget *window, const QRect &area)
{
    return window->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
}

// Returns the most frequent colour in r, clipped to the image, and treats it as the background. A
// tie goes to whichever colour the hash visits first, and an empty rectangle returns 0.
QRgb mostCommon(const QImage &img, const QRect &r)
{
    QHash<QRgb, int> counts;
    const QRect in = r & img.rect();
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            ++counts[img.pixel(x, y)];
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return best;
}

// True when inner fits inside outer shrunk by spare on every side. With spare 2, a 100x20 box
// admits text only within the 96x16 rectangle that starts at offset 2,2.
bool inside(const QRect &inner, const QRect &outer, int spare)
{
    return outer.adjusted(spare, spare, -spare, -spare).contains(inner);
}

// Formats a rectangle as "x,y wxh" for messages.
QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Text drawn and measured: the glyphs are the pixels that change when the text goes.
struct Glyphs
{
    // True only when at least one pixel differs between the two grabs; when it is false, every
    // other field keeps its default.
    bool drawn = false;
    QRect box;  // window coordinates
    int pixels = 0;  // how many pixels the text changes
    // The most common colour under the glyph box in the grab taken without the text.
    QRgb background = 0;
    // The changed pixel with the highest contrast against the background, reported together with
    // ratio.
    QRgb text = 0;
    // The highest contrast any changed pixel reaches against the background; it stays 1.0 when
    // nothing is drawn.
    double ratio = 1.0;
    // The contrast a tenth of the drawn pixels reach: a picture's ink, where ratio is its one darkest
    // (or lightest) pixel, which a line's anti-aliased edge or a speck of detail may give alone.
    double inkRatio = 1.0;
};

// Grabs the area, calls hide, grabs again and then calls show; the pixels that differ between the
// two grabs are the glyphs. The hide and show callbacks must undo each other, because show is
// always called after the second grab. The returned box is in window coordinates.
Glyphs measure(QWidget *window, const QRect &area, const std::function<void()> &hide,
               const std::function<void()> &show)
{
    Glyphs g;
    // An empty area returns drawn = false, which contrast() reports as text that draws no visible
    // pixel.
    if (area.isEmpty())
        return g;
    const QImage with = grabArea(window, area);
    hide();
    const QImage without = grabArea(window, area);
    show();
    QRect box;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x)
            if (with.pixel(x, y) != without.pixel(x, y)) {
                // The box grows to the bounding rectangle of all differing pixels, in area
                // coordinates.
                box |= QRect(x, y, 1, 1);
                ++g.pixels;
            }
    if (box.isEmpty())
        return g;
    g.drawn = true;
    // The background is taken from the grab without the text, inside the glyph box only, so
    // distant areas of other colours cannot win the count.
    g.background = mostCommon(without, box);
    const double bgLum = luminance(g.background);
    std::vector<double> ratios;
    ratios.reserve(size_t(g.pixels));
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x) {
            // Only changed pixels count as ink; unchanged pixels inside the box, such as the gaps
            // between letters, are background.
            if (with.pixel(x, y) == without.pixel(x, y))
                continue;
            const double lum = luminance(with.pixel(x, y));
            // The WCAG ratio with the lighter colour on top. It is the same formula as
            // contrastRatio, but it reuses the background luminance computed once above.
            const double ratio = (qMax(lum, bgLum) + 0.05) / (qMin(lum, bgLum) + 0.05);
            ratios.push_back(ratio);
            if (ratio > g.ratio) {
                g.ratio = ratio;
                g.text = with.pixel(x, y);
            }
        }
    }
    // ratios holds g.pixels entries, at least one because the box is not empty. A descending
    // nth_element puts at index size/10 the value that a tenth of the pixels reach or exceed. With
    // 50 pixels that is index 5, the sixth highest ratio; with fewer than 10 pixels it is index 0,
    // the maximum.
    const auto tenth = ratios.begin() + std::ptrdiff_t(ratios.size() / 10);
    std::nth_element(ratios.begin(), tenth, ratios.end(), std::greater<double>());
    g.inkRatio = *tenth;
    // Shifts the box from area coordinates to window coordinates.
    g.box = box.translated(area.topLeft());
    return g;
}

// Runs `f` with the signals of the given objects held.
template <typename F>
void quietly(std::initializer_list<QObject *> objects, F f)
{
    // Records the state blockSignals returns for each object, so objects that were already blocked
    // stay blocked afterwards; null pointers are skipped.
    QVector<QPair<QObject *, bool>> held;
    for (QObject *o : objects) {
        if (o)
            held.append({o, o->blockSignals(true)});
    }
    f();
    // Gives each object back exactly the blocked state it had before f ran.
    for (const auto &h : held)
        h.first->blockSignals(h.second);
}

// Walks the shown widgets of one window, measures each readable part by hiding and restoring it,
// and collects fault lines for run() to return.
class Checker
{
public:
    Checker(QWidget *window, const Options &options)
        : m_window(window)
        , m_options(options)
    {
    }

    QStringList run();

private:
    // Appends "what: problem" to the list that run() returns.
    void fault(const QString &what, const QString &problem) { m_faults << what + QStringLiteral(": ") + problem; }
    // True when w or any ancestor below the window has an object name that is listed in skipNames.
    bool skipped(const QWidget *w) const;
    // Contrast of measured glyphs against the threshold of `font`; false when nothing was drawn.
    void contrast(const QString &what, const Glyphs &g, const QFont &font);
    // Reports a fault when drawn glyphs come closer than spareBy pixels to an edge of box. It
    // reports nothing when nothing was drawn, because contrast() already reports that case.
    void spare(const QString &what, const Glyphs &g, const QRect &box, int spareBy = kSpare);

    void label(QLabel *l, const QRect &seen);
    void button(QAbstractButton *b, const QRect &seen);
    void onOff(QAbstractButton *b, const QRect &seen);
    void enabledLook(QAbstractButton *b, const QRect &seen, int textPixels);
    void lineEdit(QLineEdit *e, const QRect &seen);
    void comboBox(QComboBox *c, const QRect &seen);
    void groupBox(QGroupBox *g, const QRect &seen);
    void header(QHeaderView *h, const QRect &seen);
    void headerStates(CheckBoxHeaderView *h, const QRect &seen);
    void cells(QAbstractItemView *v);
    void sceneTexts(QGraphicsView *v);
    void paintedText(const Options::PaintedText &t);
    void menuItems(QMenu *m);
    void icons(const QWidget *holder);

    // Maps a rectangle from w's coordinates to the window's coordinates.
    QRect toWindow(const QWidget *w, const QRect &r) const { return r.translated(w->mapTo(m_window, QPoint(0, 0))); }
    // The box a frameless text sits in, as the operator sees it: the nearest ancestor that draws an edge
    // or a background of its own (a frame, a group box, a style sheet of its own), else the window.
    QRect visualBox(const QWidget *w) const
    {
        // A window that is itself the text (a tool tip) is its own box: its parent is not around it.
        if (w == m_window)
            return m_window->rect();
        // Walks upward and returns the seen rectangle of the first ancestor that draws something
        // of its own. A style sheet counts only when its text mentions background or border.
        for (const QWidget *p = w->parentWidget(); p && p != m_window; p = p->parentWidget()) {
            const auto *frame = qobject_cast<const QFrame *>(p);
            const QString sheet = p->styleSheet();
            if ((frame && frame->frameShape() != QFrame::NoFrame) || qobject_cast<const QGroupBox *>(p)
                || p->autoFillBackground() || sheet.contains(QLatin1String("background"))
                || sheet.contains(QLatin1String("border")))
                return seenRect(p, m_window);
        }
        return m_window->rect();
    }
    // True when the options list this view's column as free text. Cells in such a column may
    // elide, provided their tooltip holds the whole text.
    bool freeText(const QAbstractItemView *v, int column) const
    {
        return m_options.freeTextColumns.contains({v, column});
    }

    // Every grab is taken from this window.
    QWidget *m_window;
    Options m_options;
    // Faults are kept in the order the widgets are visited.
    QStringList m_faults;
};

bool Checker::skipped(const QWidget *w) const
{
    // The loop stops before the window, so the window's own name never causes a skip.
    for (const QWidget *p = w; p && p != m_window; p = p->parentWidget()) {
        if (!p->objectName().isEmpty() && m_options.skipNames.contains(p->objectName()))
            return true;
    }
    return false;
}

void Checker::contrast(const QString &what, const Glyphs &g, const QFont &font)
{
    // Both an empty measurement and a text that looks identical to its absence count as
    // unreadable.
    if (!g.drawn) {
        fault(what, QStringLiteral("its text draws no visible pixel"));
        return;
    }
    const double need = isLarge(font) ? kLargeText : kNormalText;
    // The 1e-9 tolerance keeps a ratio that equals the threshold, such as exactly 4.5, from
    // failing through rounding.
    if (g.ratio + 1e-9 < need) {
        fault(what, QStringLiteral("contrast %1 < %2 (text %3 on %4)")
                        .arg(g.ratio, 0, 'f', 2)
                        .arg(need)
                        .arg(hex(g.text), hex(g.background)));
    }
}

void Checker::spare(const QString &what, const Glyphs &g, const QRect &box, int spareBy)
{
    if (g.drawn && !inside(g.box, box, spareBy))
        fault(what, QStringLiteral("text at %1 is not inside its box %2 with %3 px to spare")
                        .arg(rectText(g.box), rectText(box))
                        .arg(spareBy));
}

// Labels that show a pixmap, or whose text is only whitespace, are skipped.
void Checker::label(QLabel *l, const QRect &seen)
{
    const QString text = l->text();
    if (text.trimmed().isEmpty() || !l->pixmap(Qt::ReturnByValue).isNull())
        return;
    const QString what = describe(l) + QLatin1Char(' ') + shortText(text);
    // whole is true only when no ancestor clips the label. The fit and margin checks need the
    // whole widget, while contrast is measured on any visible part.
    const bool whole = seen == QRect(l->mapTo(m_window, QPoint(0, 0)), l->size());
    if (whole) {
        if (l->wordWrap()) {
            // A word-wrapped label is judged by the height it needs at its current width, since
            // the width of its size hint does not tell whether the text fits.
            const int need = l->heightForWidth(l->width());
            if (need > l->height())
                fault(what, QStringLiteral("wrapped text needs %1 px height, has %2").arg(need).arg(l->height()));
        } else {
            const QSize hint = l->sizeHint();
            if (hint.width() > l->width() || hint.height() > l->height())
                fault(what, QStringLiteral("needs %1x%2, has %3x%4")
                                .arg(hint.width()).arg(hint.height()).arg(l->width()).arg(l->height()));
        }
    }
    // Blanks the text for the second grab and then puts it back.
    const Glyphs g = measure(m_window, seen, [l] { l->setText(QString()); }, [l, text] { l->setText(text); });
    // Disabled text is exempt from the contrast check.
    if (l->isEnabled())
        contrast(what, g, l->font());
    if (whole) {
        // The glyphs must first lie within the label itself with no margin, then within the
        // surrounding visual box with the default 2 px.
        spare(what, g, seen, 0);
        spare(what, g, visualBox(l));
    }
}

void Checker::button(QAbstractButton *b, const QRect &seen)
{
    const QString text = b->text();
    const bool whole = seen == QRect(b->mapTo(m_window, QPoint(0, 0)), b->size());
    auto *tool = qobject_cast<QToolButton *>(b);
    // A tool button that shows only its icon does not draw its text, so it is treated as a button
    // without text.
    const bool textShown = !text.trimmed().isEmpty()
        && !(tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull());
    const bool indicator = qobject_cast<QCheckBox *>(b) || qobject_cast<QRadioButton *>(b);
    const QString what = describe(b) + (textShown ? QLatin1Char(' ') + shortText(text) : QString());
    // Check boxes and radio buttons keep their natural size, so their size hint is compared with
    // their size directly.
    if (whole && indicator) {
        const QSize hint = b->sizeHint();
        if (hint.width() > b->width() || hint.height() > b->height())
            fault(what, QStringLiteral("needs %1x%2, has %3x%4")
                            .arg(hint.width()).arg(hint.height()).arg(b->width()).arg(b->height()));
    } else if (whole && textShown) {
        // Style sheets give most buttons a fixed size, which sizeHint() then repeats: the text itself,
        // with its icon beside it, must fit with 2 px on either side.
        const QFontMetrics fm(b->font());
        // For example, a text 60 px wide with a 16 px icon beside it needs 60 + 4 + 16 + 4 = 84
        // px.
        int need = fm.horizontalAdvance(withoutMnemonics(text)) + 2 * kSpare;
        // A tool button in text-only or text-under-icon style does not put its icon beside the
        // text, so the icon width is not added.
        const bool iconBeside = !b->icon().isNull()
            && !(tool && (tool->toolButtonStyle() == Qt::ToolButtonTextOnly
                          || tool->toolButtonStyle() == Qt::ToolButtonTextUnderIcon));
        if (iconBeside)
            need += b->iconSize().width() + 4;
        if (need > b->width() || fm.height() > b->height())
            fault(what, QStringLiteral("text needs %1x%2, has %3x%4").arg(need).arg(fm.height()).arg(b->width()).arg(b->height()));
    }
    int textPixels = 0;
    if (textShown) {
        // setText runs inside quietly, so handlers of the button's signals do not fire while the
        // button is blanked.
        const Glyphs g = measure(
            m_window, seen, [b] { quietly({b}, [b] { b->setText(QString()); }); },
            [b, text] { quietly({b}, [b, text] { b->setText(text); }); });
        // Kept for enabledLook, which compares the number of pixels that change when disabled
        // against this count.
        textPixels = g.pixels;
        if (b->isEnabled())
            contrast(what, g, b->font());
        if (whole) {
            // An indicator's text sits beside its box, so, like a label, it is checked against
            // both its own rectangle and its visual box. Other buttons draw their own frame and
            // keep 2 px inside it.
            if (indicator) {
                spare(what, g, seen, 0);
                spare(what, g, visualBox(b));
            } else {
                spare(what, g, seen);
            }
        }
    }
    // A disabled switch still tells its state: only its contrast is exempt.
    if (indicator)
        onOff(b, seen);
    else if (!indicator && textShown && b->isEnabled() && whole)
        enabledLook(b, seen, textPixels);
}

// Checks that the indicator lies inside the button and that its checked and unchecked looks differ
// in at least a quarter of its pixels. When the button is enabled, it also checks that the checked
// look reaches 3:1 against the colour around it.
void Checker::onOff(QAbstractButton *b, const QRect &seen)
{
    // The option mirrors the button, so the style returns the same indicator rectangle that it
    // paints.
    QStyleOptionButton opt;
    opt.initFrom(b);
    opt.text = b->text();
    opt.icon = b->icon();
    opt.iconSize = b->iconSize();
    const bool radio = qobject_cast<QRadioButton *>(b) != nullptr;
    const QRect local = b->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, b);
    const QString what = describe(b) + QStringLiteral(" indicator");
    if (!b->rect().contains(local))
        fault(what, QStringLiteral("indicator %1 is cut by its box %2x%3")
                        .arg(rectText(local)).arg(b->width()).arg(b->height()));
    // The indicator in window coordinates, clipped to the part that is seen.
    const QRect box = toWindow(b, local) & seen;
    if (box.isEmpty())
        return;
    QButtonGroup *group = b->group();
    const bool groupExclusive = group && group->exclusive();
    const bool autoExclusive = b->autoExclusive();
    const bool was = b->isChecked();
    QImage on;
    QImage off;
    // Exclusivity is switched off because an exclusive group will not uncheck its checked member,
    // and it is restored afterwards. Signals of the button and its group are held, so the toggling
    // reaches no handler.
    quietly({b, group}, [&] {
        if (group)
            group->setExclusive(false);
        b->setAutoExclusive(false);
        b->setChecked(true);
        on = grabArea(m_window, box);
        b->setChecked(false);
        off = grabArea(m_window, box);
        // The original check state is put back before exclusivity returns, so the group ends
        // exactly as it was.
        b->setChecked(was);
        b->setAutoExclusive(autoExclusive);
        if (group)
            group->setExclusive(groupExclusive);
    });
    int differ = 0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            differ += on.pixel(x, y) != off.pixel(x, y);
    const int all = on.width() * on.height();
    // For example, a 13x13 indicator has 169 pixels and needs at least 43 of them to differ, since
    // 42 * 4 = 168 < 169.
    if (differ * 4 < all)
        fault(what, QStringLiteral("checked and unchecked differ in %1 of %2 pixels (< 1/4)").arg(differ).arg(all));
    if (!b->isEnabled())
        return;
    // What surrounds the indicator: a ring of 3 px around it, inside the seen part of the widget.
    const QRect ring = box.adjusted(-3, -3, 3, 3) & seen;
    const QImage around = grabArea(m_window, ring);
    QHash<QRgb, int> counts;
    // The indicator rectangle in ring coordinates. It is left out so the count sees only the 3 px
    // band around it.
    const QRect hole = box.translated(-ring.topLeft());
    for (int y = 0; y < around.height(); ++y)
        for (int x = 0; x < around.width(); ++x)
            if (!hole.contains(x, y))
                ++counts[around.pixel(x, y)];
    // This fallback applies when the ring has no pixels outside the hole; it is the most common
    // colour of the unchecked indicator.
    QRgb bg = mostCommon(off, off.rect());
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most) {
            most = it.value();
            bg = it.key();
        }
    // The best single pixel of the checked look decides the result; it starts at 1.0, the ratio of
    // two equal colours.
    double best = 1.0;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            best = qMax(best, contrastRatio(on.pixel(x, y), bg));
    if (best + 1e-9 < kIndicator)
        fault(what, QStringLiteral("checked look has contrast %1 < 3 against %2").arg(best, 0, 'f', 2).arg(hex(bg)));
}

// Grabs the button enabled and then disabled. Disabling can take the focus away, so the widget
// that had focus gets it back.
void Checker::enabledLook(QAbstractButton *b, const QRect &seen, int textPixels)
{
    QWidget *focus = QApplication::focusWidget();
    const QImage enabled = grabArea(m_window, seen);
    b->setEnabled(false);
    const QImage disabled = grabArea(m_window, seen);
    b->setEnabled(true);
    if (focus && QApplication::focusWidget() != focus)
        focus->setFocus();
    // For example, with 200 text pixels at least 50 pixels of the button must change when it is
    // disabled.
    int changed = 0;
    for (int y = 0; y < enabled.height(); ++y)
        for (int x = 0; x < enabled.width(); ++x)
            changed += enabled.pixel(x, y) != disabled.pixel(x, y);
    // At a glance: at least as many pixels as a quarter of its text's must change.
    if (changed * 4 < textPixels)
        fault(describe(b) + QLatin1Char(' ') + shortText(b->text()),
              QStringLiteral("looks the same disabled (%1 pixels change, its text has %2)").arg(changed).arg(textPixels));
}

// Checks the field's height, then whether its text and its placeholder each fit the room for text,
// then their contrast and margins. Each of the two is measured while the other is absent.
void Checker::lineEdit(QLineEdit *e, const QRect &seen)
{
    const bool whole = seen == QRect(e->mapTo(m_window, QPoint(0, 0)), e->size());
    const QString text = e->text();
    const QString placeholder = e->placeholderText();
    const QString what = describe(e);
    if (whole && e->sizeHint().height() > e->height())
        fault(what, QStringLiteral("needs %1 px height, has %2").arg(e->sizeHint().height()).arg(e->height()));
    QStyleOptionFrame opt;
    opt.initFrom(e);
    opt.rect = e->rect();
    // The option is built the way QLineEdit builds its own, so SE_LineEditContents returns the
    // rectangle the text is drawn in.
    opt.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, e) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect area = e->style()->subElementRect(QStyle::SE_LineEditContents, &opt, e);
    area = area.marginsRemoved(e->textMargins());
    int room = area.width() - 4;  // QLineEdit keeps 2 px on either side of the text
    // Each shown action or clear button takes its width and a quarter of its icon from the text.
    for (const QWidget *side : e->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (side->inherits("QLineEditIconButton") && side->isVisibleTo(e))
            room -= side->width() + (side->width() - 6) / 4;
    const QFontMetrics fm(e->font());
    // held(t, p) returns a closure that sets both the text and the placeholder with the field's
    // signals held; the hide and show callbacks passed to measure are built from it.
    auto held = [e](const QString &t, const QString &p) {
        return [e, t, p] {
            quietly({e}, [e, t, p] {
                e->setText(t);
                e->setPlaceholderText(p);
            });
        };
    };
    if (!text.isEmpty()) {
        // displayText is what is actually drawn, such as the masking characters of a password
        // field, so it is what gets measured.
        const QString shown = e->displayText();
        const QString what2 = what + QLatin1Char(' ') + shortText(shown);
        if (fm.horizontalAdvance(shown) > room)
            fault(what2, QStringLiteral("text needs %1 px, the field has %2").arg(fm.horizontalAdvance(shown)).arg(room));
        // Both are blanked, because removing only the text would make the placeholder appear and
        // count as changed pixels.
        const Glyphs g = measure(m_window, seen, held(QString(), QString()), held(text, placeholder));
        if (e->isEnabled())
            contrast(what2, g, e->font());
        if (whole)
            spare(what2, g, seen);
    }
    if (!placeholder.isEmpty()) {
        const QString what2 = what + QStringLiteral(" placeholder ") + shortText(placeholder);
        if (fm.horizontalAdvance(placeholder) > room)
            fault(what2, QStringLiteral("placeholder needs %1 px, the field has %2")
                             .arg(fm.horizontalAdvance(placeholder)).arg(room));
        // The placeholder shows in an empty field only: empty it for both pictures.
        held(QString(), placeholder)();
        const Glyphs g = measure(m_window, seen, held(QString(), QString()), held(QString(), placeholder));
        // Restores the field's original text after the placeholder has been measured.
        held(text, placeholder)();
        if (e->isEnabled())
            contrast(what2, g, e->font());
        if (whole)
            spare(what2, g, seen);
    }
}

// Only a non-editable combo box with a current item is checked. Its shown text is blanked through
// the model and later restored from the original display data.
void Checker::comboBox(QComboBox *c, const QRect &seen)
{
    if (c->isEditable() || c->currentIndex() < 0)
        return;
    const QString text = c->currentText();
    if (text.trimmed().isEmpty())
        return;
    const QString what = describe(c) + QLatin1Char(' ') + shortText(text);
    const bool whole = seen == QRect(c->mapTo(m_window, QPoint(0, 0)), c->size());
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = false;
    opt.frame = c->hasFrame();
    opt.currentText = text;
    opt.subControls = QStyle::SC_All;
    // The edit-field sub-control is the part where the current text is drawn, beside the arrow.
    const QRect field = c->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, c);
    // For example, a text 80 px wide with a 16 px icon needs 80 + 16 + 4 = 100 px in the field.
    int need = QFontMetrics(c->font()).horizontalAdvance(text);
    if (!c->itemIcon(c->currentIndex()).isNull())
        need += c->iconSize().width() + 4;
    if (whole && need > field.width())
        fault(what, QStringLiteral("text needs %1 px, the field has %2").arg(need).arg(field.width()));
    const int index = c->currentIndex();
    QAbstractItemModel *model = c->model();
    // The original display value is kept as a QVariant, so restoring puts back the exact data and
    // not only its string.
    const QVariant old = model->data(model->index(index, c->modelColumn(), c->rootModelIndex()), Qt::DisplayRole);
    const Glyphs g = measure(
        m_window, seen, [=] { quietly({c, model}, [=] { c->setItemText(index, QString()); }); },
        [=] { quietly({c, model}, [=] { c->setItemData(index, old, Qt::DisplayRole); }); });
    if (c->isEnabled())
        contrast(what, g, c->font());
    if (whole)
        spare(what, g, seen);
}

// The title is blanked and restored. A group box is not checked for fit, only for contrast and,
// when it is fully seen, for a 2 px margin.
void Checker::groupBox(QGroupBox *box, const QRect &seen)
{
    const QString title = box->title();
    if (title.trimmed().isEmpty())
        return;
    const QString what = describe(box) + QLatin1Char(' ') + shortText(title);
    const Glyphs g = measure(m_window, seen, [box] { box->setTitle(QString()); }, [box, title] { box->setTitle(title); });
    if (box->isEnabled())
        contrast(what, g, box->font());
    if (seen == QRect(box->mapTo(m_window, QPoint(0, 0)), box->size()))
        spare(what, g, seen);
}

// Checks each section of the header in visual order: its size hint against its size, then the
// contrast and margin of its title. The title is measured by blanking the model's header data.
void Checker::header(QHeaderView *h, const QRect &seen)
{
    QAbstractItemModel *model = h->model();
    if (!model)
        return;
    const Qt::Orientation o = h->orientation();
    // The seen part of the window, expressed in the header's own coordinates.
    const QRect local = seen.translated(-h->mapTo(m_window, QPoint(0, 0)));
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical))
            continue;
        // Section positions are in viewport coordinates and are shifted below by the viewport's
        // offset within the header.
        const int pos = h->sectionViewportPosition(logical);
        const int size = h->sectionSize(logical);
        QRect section = o == Qt::Horizontal ? QRect(pos, 0, size, h->height()) : QRect(0, pos, h->width(), size);
        section.translate(h->viewport()->mapTo(h, QPoint(0, 0)));
        // Sections scrolled out of sight are skipped; sections only partly seen are measured but
        // not checked for fit or margin.
        if (!local.intersects(section))
            continue;
        const bool whole = local.contains(section);
        const QVariant old = model->headerData(logical, o, Qt::DisplayRole);
        const QString text = old.toString();
        if (text.trimmed().isEmpty())
            continue;
        const QString what = describe(h) + QStringLiteral(" section %1 ").arg(logical) + shortText(text);
        if (whole && h->sectionSizeHint(logical) > size)
            fault(what, QStringLiteral("needs %1 px, has %2").arg(h->sectionSizeHint(logical)).arg(size));
        const QRect area = toWindow(h, section & local);
        const Glyphs g = measure(
            m_window, area, [=] { quietly({model}, [=] { model->setHeaderData(logical, o, QString(), Qt::DisplayRole); }); },
            [=] { quietly({model}, [=] { model->setHeaderData(logical, o, old, Qt::DisplayRole); }); });
        if (h->isEnabled())
            contrast(what, g, h->font());
        if (whole)
            spare(what, g, area);
    }
    // A check-box header also has the three looks of its check box compared.
    if (auto *box = qobject_cast<CheckBoxHeaderView *>(h))
        headerStates(box, seen);
}

// Paints the check column's section in each of the three states by writing m_checkState directly,
// then restores the old state and repaints the section.
void Checker::headerStates(CheckBoxHeaderView *h, const QRect &seen)
{
    const int logical = h->m_checkColumn;
    if (logical < 0 || logical >= h->count() || h->isSectionHidden(logical))
        return;
    QRect section(h->sectionViewportPosition(logical), 0, h->sectionSize(logical), h->height());
    section = toWindow(h, section.translated(h->viewport()->mapTo(h, QPoint(0, 0)))) & seen;
    if (section.isEmpty())
        return;
    const int was = h->m_checkState;
    QImage look[3];
    // States 0, 1 and 2 match the names none, some and all used in the messages below.
    for (int s = 0; s < 3; ++s) {
        h->m_checkState = s;
        look[s] = grabArea(m_window, section);
    }
    h->m_checkState = was;
    // Repaints the section so that the restored state shows again.
    h->updateSection(logical);
    // The box: every pixel that any state changes.
    QRect box;
    for (int y = 0; y < look[0].height(); ++y)
        for (int x = 0; x < look[0].width(); ++x)
            if (look[0].pixel(x, y) != look[1].pixel(x, y) || look[0].pixel(x, y) != look[2].pixel(x, y))
                box |= QRect(x, y, 1, 1);
    const QString what = describe(h) + QStringLiteral(" check box");
    if (box.isEmpty()) {
        fault(what, QStringLiteral("its three states look the same"));
        return;
    }
    if (!inside(box.translated(section.topLeft()), section, kSpare))
        fault(what, QStringLiteral("box at %1 is not inside its section %2 with 2 px to spare")
                        .arg(rectText(box.translated(section.topLeft())), rectText(section)));
    // Each of the three pairs must differ in at least a quarter of the box. For example, a 16x16
    // box has 256 pixels, so at least 64 must differ.
    const char *names[] = {"none", "some", "all"};
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            int differ = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    differ += look[a].pixel(x, y) != look[b].pixel(x, y);
            const int all = box.width() * box.height();
            if (differ * 4 < all)
                fault(what, QStringLiteral("states %1 and %2 differ in %3 of %4 pixels (< 1/4)")
                                .arg(QLatin1String(names[a]), QLatin1String(names[b]))
                                .arg(differ)
                                .arg(all));
        }
    }
}

// Visits every model cell in sight, including rows under expanded tree entries. It checks the
// cell's fit, the tooltip of an elided free-text cell, the contrast and margin of its text, and
// then the two looks of its check state.
void Checker::cells(QAbstractItemView *v)
{
    QAbstractItemModel *model = v->model();
    if (!model)
        return;
    // The seen part of the viewport in viewport coordinates, the same space that visualRect uses.
    const QRect port = seenRect(v->viewport(), m_window).translated(-v->viewport()->mapTo(m_window, QPoint(0, 0)));
    auto *table = qobject_cast<QTableView *>(v);
    // A tree's rows under its open entries are read as well as its top rows.
    QVector<QModelIndex> parents{v->rootIndex()};
    auto *tree = qobject_cast<QTreeView *>(v);
    // Breadth-first: parents grows while it is walked, taking in each expanded child that has
    // children. A view that is not a tree reads only its root.
    for (int p = 0; tree && p < parents.size(); ++p) {
        const QModelIndex parent = parents[p];
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex child = model->index(row, 0, parent);
            if (model->hasChildren(child) && tree->isExpanded(child))
                parents.append(child);
        }
    }
    for (const QModelIndex &parent : parents)
    for (int row = 0; row < model->rowCount(parent); ++row) {
        if (table && table->isRowHidden(row))
            continue;
        for (int column = 0; column < model->columnCount(parent); ++column) {
            if (table && table->isColumnHidden(column))
                continue;
            const QModelIndex index = model->index(row, column, parent);
            const QRect cell = v->visualRect(index);
            // A cell that holds an index widget is left to that widget's own check.
            if (!port.intersects(cell) || v->indexWidget(index))
                continue;
            if (table && (table->rowSpan(row, column) > 1 || table->columnSpan(row, column) > 1)) {
                // Only the span's first cell draws it.
            }
            const bool whole = port.contains(cell);
            // The original display data, restored after the text has been measured.
            const QVariant old = index.data(Qt::DisplayRole);
            const QString text = old.toString();
            if (!text.trimmed().isEmpty()) {
                const QString what = describe(v) + QStringLiteral(" cell %1,%2 ").arg(row).arg(column) + shortText(text);
                // The size hint serves as the width the text needs.
                QSize need = v->sizeHintForIndex(index);
                if (whole && table && table->wordWrap() && need.width() > cell.width()) {
                    // A wrapping table's cell reads whole when its lines, broken at the cell's width,
                    // fit the cell's height (the size hint measures the text on one line).
                    const QFont font = index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>()
                                                                           : v->font();
                    // The focus-frame margin plus one pixel is taken off each side of the text.
                    const int margin = v->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, v) + 1;
                    // A very tall rectangle (1 << 20) lets boundingRect break the lines freely at
                    // the given width.
                    const QRect lines = QFontMetrics(font).boundingRect(
                        QRect(0, 0, cell.width() - 2 * margin, 1 << 20), Qt::TextWordWrap, text);
                    // The height fault applies only when the wrapped lines fit across the cell.
                    if (lines.width() <= cell.width() - 2 * margin && lines.height() > cell.height())
                        fault(what, QStringLiteral("needs %1 px high on wrapped lines, has %2")
                                        .arg(lines.height()).arg(cell.height()));
                    // need becomes the wrapped size, so a text that wraps to fit no longer fails
                    // the width test below.
                    if (lines.width() <= cell.width() - 2 * margin)
                        need = QSize(lines.width() + 2 * margin, lines.height());
                }
                // A cell too narrow for its text faults unless its column is free text; a
                // free-text cell faults only when its tooltip, after renderedText, differs from
                // the cell text.
                if (whole && need.width() > cell.width()) {
                    const QString tip = renderedText(index.data(Qt::ToolTipRole).toString(), Qt::AutoText);
                    if (!freeText(v, column))
                        fault(what, QStringLiteral("needs %1 px, has %2 (only a name may elide)").arg(need.width()).arg(cell.width()));
                    else if (tip != text)
                        fault(what, QStringLiteral("elided without its whole text in the tooltip (tooltip %1)").arg(shortText(tip)));
                }
                const QRect area = toWindow(v->viewport(), cell & port);
                const Glyphs g = measure(
                    m_window, area,
                    [=] { quietly({model}, [=] { model->setData(index, QString(), Qt::DisplayRole); }); },
                    [=] { quietly({model}, [=] { model->setData(index, old, Qt::DisplayRole); }); });
                if (v->isEnabled() && (index.flags() & Qt::ItemIsEnabled))
                    contrast(what, g, index.data(Qt::FontRole).isValid() ? index.data(Qt::FontRole).value<QFont>() : v->font());
                // An elided free-text cell is exempt from the margin test, since elided text
                // reaches the cell's edge.
                if (whole && (!freeText(v, column) || need.width() <= cell.width()))
                    spare(what, g, area);
            }
            const QVariant check = index.data(Qt::CheckStateRole);
            // Every check cell in sight: one cell's look says nothing of another's (its own delegate,
            // its own state).
            if (check.isValid() && (index.flags() & Qt::ItemIsEnabled) && whole) {
                const QRect area = toWindow(v->viewport(), cell);
                QImage look[2];
                quietly({model}, [&] {
                    // Grabs the checked look, then the unchecked look, then writes the original
                    // value back, all with the model's signals held.
                    model->setData(index, Qt::Checked, Qt::CheckStateRole);
                    look[1] = grabArea(m_window, area);
                    model->setData(index, Qt::Unchecked, Qt::CheckStateRole);
                    look[0] = grabArea(m_window, area);
                    model->setData(index, check, Qt::CheckStateRole);
                });
                QRect box;
                int differ = 0;
                for (int y = 0; y < look[0].height(); ++y)
                    for (int x = 0; x < look[0].width(); ++x)
                        if (look[0].pixel(x, y) != look[1].pixel(x, y)) {
                            box |= QRect(x, y, 1, 1);
                            ++differ;
                        }
                const QString what = describe(v) + QStringLiteral(" check cell %1,%2").arg(row).arg(column);
                if (box.isEmpty()) {
                    fault(what, QStringLiteral("checked and unchecked look the same"));
                } else {
                    // The background is the most common colour of the unchecked cell. The best
                    // pixel of the checked look inside the changed box must reach 3 against it.
                    const QRgb bg = mostCommon(look[0], look[0].rect());
                    double best = 1.0;
                    for (int y = box.top(); y <= box.bottom(); ++y)
                        for (int x = box.left(); x <= box.right(); ++x)
                            best = qMax(best, contrastRatio(look[1].pixel(x, y), bg));
                    if (best + 1e-9 < kIndicator)
                        fault(what, QStringLiteral("checked look has contrast %1 < 3 against %2").arg(best, 0, 'f', 2).arg(hex(bg)));
                    // The changed box must stay 2 px inside the grabbed cell.
                    if (!inside(box, look[0].rect(), kSpare))
                        fault(what, QStringLiteral("indicator is not inside its cell with 2 px to spare"));
                }
            }
        }
    }
}

// Measures each visible text item in the view's seen part by hiding and showing it, with its font
// scaled to the size it has on the screen.
void Checker::sceneTexts(QGraphicsView *v)
{
    QGraphicsScene *scene = v->scene();
    if (!scene)
        return;
    const QRect port = seenRect(v->viewport(), m_window).translated(-v->viewport()->mapTo(m_window, QPoint(0, 0)));
    const QList<QGraphicsItem *> items = scene->items(v->mapToScene(port));
    for (QGraphicsItem *item : items) {
        if (!item->isVisible())
            continue;
        QString text;
        QFont font;
        if (auto *simple = qgraphicsitem_cast<QGraphicsSimpleTextItem *>(item)) {
            text = simple->text();
            font = simple->font();
        } else if (auto *rich = qgraphicsitem_cast<QGraphicsTextItem *>(item)) {
            text = rich->toPlainText();
            font = rich->font();
        } else {
            continue;
        }
        if (text.trimmed().isEmpty())
            continue;
        // The item's scene bounds are mapped to the viewport, widened by 1 px for anti-aliased
        // edges and clipped to the seen part.
        const QRect area = v->mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(-1, -1, 1, 1) & port;
        if (area.isEmpty())
            continue;
        // The size a text has on the screen, at the view's zoom.
        const qreal scale = std::sqrt(std::abs(v->transform().determinant()) * std::abs(item->sceneTransform().determinant()));
        // For example, a view zoomed 2x has a transform determinant of 4, so with an untransformed
        // item the scale is 2. A 12 px font then counts as 24 px, which is large text.
        if (font.pixelSize() > 0)
            font.setPixelSize(qMax(1, int(font.pixelSize() * scale)));
        else
            font.setPointSizeF(font.pointSizeF() * scale);
        const QString what = describe(v) + QStringLiteral(" scene text ") + shortText(text);
        const Glyphs g = measure(m_window, toWindow(v->viewport(), area), [item] { item->setVisible(false); },
                                 [item] { item->setVisible(true); });
        contrast(what, g, font);
    }
}

// A painted text names a widget, a rectangle in that widget's coordinates, a show callback and a
// font. Without a shown widget of this window it cannot be measured, so that case is itself a
// fault.
void Checker::paintedText(const Options::PaintedText &t)
{
    const QString what = t.what.isEmpty() ? QStringLiteral("painted text") : t.what;
    if (!t.widget || !t.show || !t.widget->isVisible() || t.widget->window() != m_window) {
        fault(what, QStringLiteral("not painted by a shown widget of this window"));
        return;
    }
    const QRect seen = seenRect(t.widget, m_window);
    const QRect box = toWindow(t.widget, t.rect);
    const QRect area = box & seen;
    if (area.isEmpty())
        return;  // scrolled out of sight
    // t.show(false) hides the text for the second grab and t.show(true) paints it again.
    const Glyphs g = measure(m_window, area, [&t] { t.show(false); }, [&t] { t.show(true); });
    contrast(what, g, t.font);
    // A text cut by its box shows glyphs up to the box's edge.
    if (t.spareChecked && seen.contains(box))
        spare(what, g, box);
}

void Checker::menuItems(QMenu *m)
{
    // A blanked item must not narrow the open menu under the grab.
    const QSize keep = m->minimumSize();
    // The menu's minimum size is pinned to its current size while items are blanked, and the old
    // minimum is put back at the end.
    m->setMinimumSize(m->size());
    for (QAction *a : m->actions()) {
        const QString text = a->text();
        if (!a->isVisible() || a->isSeparator() || text.trimmed().isEmpty())
            continue;
        // actionGeometry is in menu coordinates, so it is mapped to the window and clipped to the
        // seen part.
        const QRect item = toWindow(m, m->actionGeometry(a)) & seenRect(m, m_window);
        if (item.isEmpty())
            continue;
        const QString what = describe(m) + QStringLiteral(" item ") + shortText(text);
        const Glyphs g = measure(
            m_window, item, [a] { quietly({a}, [a] { a->setText(QString()); }); },
            [a, text] { quietly({a}, [a, text] { a->setText(text); }); });
        if (a->isEnabled())
            contrast(what, g, a->font().resolve(m->font()));
        spare(what, g, item);
    }
    m->setMinimumSize(keep);
}

// Runs only under the xcb platform and only for a shown window. Events are processed first, so
// pending layouts and paints are done, and again at the end, so restored states repaint.
QStringList Checker::run()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return {QStringLiteral("not on an X server: run the test through the XVFB option")};
    if (!m_window->isVisible())
        return {QStringLiteral("the window is not shown")};
    QApplication::processEvents();
    // The window comes first, followed by all its descendants. Each widget is dispatched to the
    // first type it matches, so QHeaderView must be tested before QAbstractItemView, of which it
    // is a subclass.
    QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    widgets.prepend(m_window);
    for (QWidget *w : widgets) {
        if (!w->isVisibleTo(m_window) && w != m_window)
            continue;
        if (!w->isVisible() || skipped(w))
            continue;
        // Widgets that belong to another top-level window are left to their own check.
        if (w->window() != m_window)
            continue;  // a pop-up or dialog of its own
        const QRect seen = seenRect(w, m_window);
        if (seen.isEmpty())
            continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            label(l, seen);
        else if (auto *b = qobject_cast<QAbstractButton *>(w))
            button(b, seen);
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            lineEdit(e, seen);
        else if (auto *c = qobject_cast<QComboBox *>(w))
            comboBox(c, seen);
        else if (auto *g = qobject_cast<QGroupBox *>(w))
            groupBox(g, seen);
        else if (auto *h = qobject_cast<QHeaderView *>(w))
            header(h, seen);
        else if (auto *v = qobject_cast<QAbstractItemView *>(w))
            cells(v);
        else if (auto *gv = qobject_cast<QGraphicsView *>(w))
            sceneTexts(gv);
        else if (auto *menu = qobject_cast<QMenu *>(w))
            menuItems(menu);
    }
    // Texts painted by widgets and the icons listed in the options are checked after every widget.
    for (const Options::PaintedText &t : qAsConst(m_options.paintedTexts))
        paintedText(t);
    for (const QWidget *holder : qAsConst(m_options.iconHolders))
        icons(holder);
    QApplication::processEvents();
    return m_faults;
}

// Checks icon-only buttons under the holder that are visible, enabled, have no text and are fully
// seen; the ink of their picture must reach 3:1.
void Checker::icons(const QWidget *holder)
{
    for (QAbstractButton *b : holder->findChildren<QAbstractButton *>()) {
        // A disabled button is exempt, as disabled texts are (an offline switch's row operations).
        if (!b->isVisible() || !b->isEnabled() || b->icon().isNull() || !b->text().trimmed().isEmpty() || skipped(b))
            continue;
        const QRect seen = seenRect(b, m_window);
        if (seen != QRect(b->mapTo(m_window, QPoint(0, 0)), b->size()))
            continue;  // scrolled partly out of sight
        const double ratio = pictureContrast(m_window, b);
        if (ratio + 1e-9 < kPicture)
            fault(describe(b) + QStringLiteral(" picture ") + shortText(b->toolTip()),
                  QStringLiteral("contrast %1 < %2 against what is behind it").arg(ratio, 0, 'f', 2).arg(kPicture));
    }
}

// Copies the file to a name with this process's id appended, then renames that copy over the
// target. A leftover copy with the same name is removed first, and the function returns false if
// either the copy or the rename fails.
bool copyBeside(const QString &from, const QString &to)
{
    // Tests of one folder run side by side: write a private copy and rename it over the shared name.
    const QString temp = to + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    if (!QFile::copy(from, temp))
        return false;
    return std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

// The contrast of two colours, from 1 to 21; the order of the arguments does not matter.
double contrastRatio(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// Blanks the button's icon and restores it. It returns the ratio a tenth of the icon's ink
// reaches, or 1.0 when the icon draws nothing visible.
double pictureContrast(QWidget *window, QAbstractButton *button)
{
    const QIcon icon = button->icon();
    QApplication::processEvents();
    const Glyphs g = measure(window, seenRect(button, window), [button] { button->setIcon(QIcon()); },
                             [button, icon] { button->setIcon(icon); });
    return g.drawn ? g.inkRatio : 1.0;
}

// Measures a text that the caller draws and hides through show, and returns its best pixel ratio,
// or 1.0 when nothing is drawn.
double drawnContrast(QWidget *window, const QRect &area, const std::function<void(bool)> &show)
{
    QApplication::processEvents();
    const Glyphs g = measure(window, area, [&show] { show(false); }, [&show] { show(true); });
    return g.drawn ? g.ratio : 1.0;
}

// Checks the xcb platform, a primary screen of exactly screenSize, three start-up fonts from the
// font-directory environment variable and the loaded style sheet. It then copies two translation
// files next to the test binary, returning an empty string on success or the first problem found.
QString prepare(const QSize &screenSize)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("the readability check needs the virtual X server (XVFB option), not %1")
            .arg(QGuiApplication::platformName());
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || screen->size() != screenSize)
        return QStringLiteral("the screen is not %1x%2").arg(screenSize.width()).arg(screenSize.height());
    const QString fontDir = qEnvironmentVariable("ZARN_FONT_DIR");
    const QStringList families = loadStartupFonts(fontDir);
    if (families.size() != 3)
        return QStringLiteral("the three start-up fonts are not in '%1' (ZARN_FONT_DIR; scripts/make-fonts)").arg(fontDir);
    // The cast assumes the running application object is a QApplication.
    if (!loadStartupStyleSheet(*static_cast<QApplication *>(QCoreApplication::instance())))
        return QStringLiteral("the style sheet is missing (zarnInitResources() first)");
    const QString binDir = qEnvironmentVariable("ZARN_BIN_DIR");
    for (const char *qm : {"lang_zh_Cn.qm", "lang_En.qm"}) {
        const QString target = QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(qm);
        if (!copyBeside(binDir + QLatin1Char('/') + QLatin1String(qm), target))
            return QStringLiteral("cannot put %1 beside the test").arg(QLatin1String(qm));
    }
    return QString();
}

// Adds a "language" column with the rows zh and en for data-driven tests.
void addLanguageRows()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << QStringLiteral("zh");
    QTest::newRow("en") << QStringLiteral("en");
}

// An empty argument takes the current row's data tag, as added by addLanguageRows. "en" maps to
// en-us and any other value to zh-cn.
void useLanguage(const QString &language)
{
    g_language = language.isEmpty() ? QString::fromLatin1(QTest::currentDataTag()) : language;
    applyAppLanguage(g_language == QLatin1String("en") ? QStringLiteral("en-us") : QStringLiteral("zh-cn"));
}

QString currentLanguage()
{
    return g_language;
}

QStringList check(QWidget *window, const Options &options)
{
    return Checker(window, options).run();
}

// Logs each fault as a warning and returns a single summary line for the failure message.
QString report(const QStringList &faults, const QString &name)
{
    // QtTest cuts long messages: every fault goes to the log, the failure names how many there are.
    for (const QString &f : faults)
        qWarning("%s", qPrintable(f));
    // For example, 3 faults for the name "main" under zh give "3 readability faults in main-zh
    // (listed above)".
    return QStringLiteral("%1 readability faults in %2-%3 (listed above)").arg(faults.size()).arg(name, g_language);
}

QStringList checkAndSave(QWidget *window, const QString &name, const Options &options)
{
    // A text change relays out one level per pass (a label, then the bar that holds it): the picture
    // shows the window as it settles, as the check measures it.
    for (int pass = 0; pass < 4; ++pass)
        QApplication::processEvents();
    QStringList faults;
    // The screenshot is named after the test name and the language; a failed save is added as a
    // fault ahead of the check's own faults.
    if (!saveArtifact(window, name + QLatin1Char('-') + g_language))
        faults << QStringLiteral("the screenshot %1-%2.png could not be saved").arg(name, g_language);
    return faults + check(window, options);
}

} // namespace readability
