// Is a shown window readable, as an operator sees it on a 1600x900 screen with the start-up fonts?
//
//     void initTestCase() { zarnInitResources(); QVERIFY_READY_TO_READ(); }   // fonts, style sheet, .qm files
//     void readable_data() { readability::addLanguageRows(); }                // rows "zh" and "en"
//     void readable()
//     {
//         readability::useLanguage();           // the row's language, before the window is made
//         MyWindow w;  ... fill it, w.resize(its size), w.show(); QVERIFY(QTest::qWaitForWindowExposed(&w));
//         readability::Options o;
//         o.freeText(w.table(), 1);              // names may elide, with the whole text in the tooltip
//         QVERIFY_READABLE(&w, "mywindow", o);  // leaves mywindow-zh.png / mywindow-en.png, fails on any fault
//     }
//
// The test must run on the virtual X server (XVFB option of zarn_add_qtest); elsewhere every check fails.
// What check() looks at, in every visible, unclipped widget of the window (disabled widgets are exempt
// from contrast, never from fit):
//  - contrast, from the rendered window, not the palette: the text's region is grabbed with and without
//    its text (labels, buttons, check and radio boxes, line edits' text and placeholder, combo boxes' shown
//    text, group box titles, tab texts, header sections, table cells, graphics scene texts, and the texts
//    a test names as painted by a widget or an item of its own, see Options::paintedText). The pixels
//    that differ are the glyphs; the background is the most common colour of their bounding rectangle
//    without the text; the text colour is the glyph pixel of highest contrast with it. WCAG 2.1 relative
//    luminance ratio >= 4.5, or >= 3 for large text (24 px, or 18.7 px and bold);
//  - fit: sizeHint() within size() for labels (heightForWidth() for wrapping ones), check and radio
//    boxes; for push and tool buttons, whose style sheets mostly fix their size (sizeHint() then repeats
//    it), the text's advance and the icon beside it, with 2 px on either side; for line edits the height of sizeHint() and the advance of the text and of the
//    placeholder within the text area; a combo box's shown text within its edit field;
//    sectionSizeHint() within the section for headers; the delegate's size hint (text advance and
//    margins) within visualRect() for cells. The glyphs' rectangle lies inside its box with 2 px to spare:
//    a button, line edit, combo box, section or cell is its own box; a label's, check box's or radio
//    box's box is the nearest ancestor that draws an edge or background of its own (a frame, a group box,
//    a style sheet of its own), else the window (and it must not be clipped by its own rectangle either). A cell may elide
//    only in a column named free text, with the whole text in its tooltip (escaped where the tooltip is
//    rich text). A painted text's glyphs lie inside the rectangle the test gives, with 2 px to spare;
//  - on/off: every check or radio box's indicator (a toggle's picture too), checked against unchecked,
//    differs in >= 1/4 of its pixels and lies inside the box's rectangle, disabled ones included; an
//    enabled one's checked look has >= 3:1 against the colour around it; every check cell in sight
//    likewise shows two looks, the checked one 3:1 against the cell;
//    a check-box header's three states (none, some, all) differ pairwise in >= 1/4 of the box's pixels
//    and the box lies inside its section with 2 px to spare; an enabled push or tool button with a
//    text looks different when disabled (at least a quarter as many pixels change as its text covers;
//    icon-only buttons get Qt's generated disabled icon).
// An open pop-up menu is a window of its own: check() on it measures each item's text in the same way.
// The checks leave the window as they found it: texts, states and enabled flags are put back, and no
// signal is emitted meanwhile.
#pragma once

#include <QFont>
#include <QPair>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtTest>

#include <functional>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

namespace readability {

struct Options
{
    // Columns whose cells hold free text (a name): such a cell may elide when its tooltip holds the
    // whole text.
    QVector<QPair<const QAbstractItemView *, int>> freeTextColumns;
    // Widgets left out by object name (with their children), e.g. a decoration that only looks like text.
    QStringList skipNames;

    Options &freeText(const QAbstractItemView *view, int column)
    {
        freeTextColumns.append({view, column});
        return *this;
    }

    // A text that a widget or a graphics item paints itself (a drawing's captions), which no widget
    // property holds: measured like any other, from the window grabbed with and without it.
    struct PaintedText
    {
        const QWidget *widget = nullptr;
        QRect rect;    // the box it is painted in, `widget` coordinates; the glyphs must lie inside
        QString what;  // names it in a fault
        QFont font;    // as seen on the screen, zoom included (large text needs less contrast)
        std::function<void(bool)> show;  // paints it (true) or leaves it out (false) from the next paint on
        // False: its contrast only. For a drawing zoomed out, where the box shrinks with the zoom and
        // its spare falls below what the check asks of a box at full size.
        bool spareChecked = true;
    };
    QVector<PaintedText> paintedTexts;

    Options &paintedText(PaintedText text)
    {
        paintedTexts.append(std::move(text));
        return *this;
    }

    // Widgets whose shown picture-only buttons (a table row's operations) are measured as pictures
    // (pictureContrast), 3:1 against what is behind each.
    QVector<const QWidget *> iconHolders;

    Options &icons(const QWidget *holder)
    {
        iconHolders.append(holder);
        return *this;
    }
};

// Loads the start-up fonts (ZARN_FONT_DIR, made by the build) and style sheet as start-up does, and puts
// the translation files beside the test program. An empty result means ready; else why not. A test of
// a small screen names the size it runs on.
QString prepare(const QSize &screenSize = QSize(1600, 900));

// Adds the rows "zh" and "en" (column "language") to a data-driven test.
void addLanguageRows();
// Switches the application to the current row's language (or `language`: "zh" / "en"). Windows made
// afterwards show it; the screenshots of check() carry it in their names.
void useLanguage(const QString &language = QString());
QString currentLanguage();

// Every readability fault of `window` (shown, exposed, at its size), one line each; empty when readable.
QStringList check(QWidget *window, const Options &options = Options());

// check(), after saving `name`-<language>.png in the artifact folder.
QStringList checkAndSave(QWidget *window, const QString &name, const Options &options = Options());

// Logs every fault (one warning each) and gives the one-line summary a failing test shows.
QString report(const QStringList &faults, const QString &name);

// WCAG 2.1 contrast ratio of two opaque colours (1 to 21).
double contrastRatio(QRgb a, QRgb b);

// The contrast of a button's picture against what is behind it in the shown `window` (WCAG 1.4.11 asks
// 3:1 of a control that has no text): grabbed with and without the picture, the background the most
// common colour where it draws, the picture's colour the one a tenth of its pixels reach at least (its
// ink, not the one darkest pixel of an edge). 1 when it draws nothing.
double pictureContrast(QWidget *window, QAbstractButton *button);

// The same for whatever is drawn in `area` (window coordinates) of the shown `window` by a part that
// `show` puts in (true) or leaves out (false): a line, a dot, a legend's swatch.
double drawnContrast(QWidget *window, const QRect &area, const std::function<void(bool)> &show);

} // namespace readability

#define QVERIFY_READY_TO_READ()                                                                          \
    do {                                                                                                 \
        const QString why_ = readability::prepare();                                                     \
        QVERIFY2(why_.isEmpty(), qPrintable(why_));                                                      \
    } while (false)

#define QVERIFY_READABLE(window, name, ...)                                                              \
    do {                                                                                                 \
        const QStringList faults_ = readability::checkAndSave((window), (name), ##__VA_ARGS__);          \
        QVERIFY2(faults_.isEmpty(), qPrintable(readability::report(faults_, (name))));                   \
    } while (false)
