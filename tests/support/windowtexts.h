// Every text a shown window puts before the operator, found once for the checks that read them.
//
// shownTexts() walks a window and its visible descendants (dialogs and overlays it owns included) and
// gives each text with the widget that draws it, the text as set, and the text as the operator reads it:
//   labels            as rendered: plain when PlainText or when Qt::mightBeRichText says no, else the
//                     document's plain text (markdown likewise);
//   buttons, tabs,    mnemonics applied ("&&" shows "&", a lone "&" underlines the next letter);
//   group box titles
//   window titles     as set ("[*]" aside);
//   tooltips          of widgets, tabs, cells and scene items: rendered as QToolTip does (rich when
//                     Qt::mightBeRichText says so);
//   cells             every item of a visible row and column of an item view (tables, trees, lists)
//                     and their headers; a cell widget is a widget like any other;
//   line edits, combo boxes, text edits: their text;
//   scene texts       QGraphicsTextItem (its document's plain text) and QGraphicsSimpleTextItem of the
//                     scene of a visible QGraphicsView.
// forEachShownText() gives them one by one; the checks below are built on it.
#pragma once

#include "fakemark.h"

#include <QGraphicsItem>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

struct ShownText {
    enum Kind { Label, Button, Title, WindowTitle, ToolTip, Cell, Header, Edit, SceneText };
    Kind kind = Label;
    QPointer<QWidget> widget;      // the widget that draws it: for cells the view's viewport (headers:
                                   // the header view), for scene texts the view's viewport
    QRect rect;                    // where, in widget's coordinates (the widget's rect when the text
                                   // fills it; a tooltip's is its owner's area)
    QString raw;                   // the text as the window set it
    QString shown;                 // the text as the operator reads it
    bool rich = false;             // rendered as rich text
    QModelIndex index;             // Cell, and a cell's ToolTip
    QGraphicsItem *item = nullptr; // SceneText, and a scene item's ToolTip

    // "QLabel systime_lbl in CConfigDlg", for failure messages.
    QString where() const;
};

// Calls visit for every text of window and of its visible descendants (see above). Hidden widgets,
// hidden rows and columns and hidden scene items are left out; empty texts too.
void forEachShownText(QWidget *window, const std::function<void(const ShownText &)> &visit);
QList<ShownText> shownTexts(QWidget *window);

// How text set with format (Qt::AutoText: the widget decides as QLabel does) reads on screen.
QString renderedText(const QString &text, Qt::TextFormat format, bool *rich = nullptr);
// A button's, tab's or group box's text without its mnemonic marks.
QString withoutMnemonics(const QString &text);

// Switch text is plain everywhere: every shown text that holds the fake switch's mark token (fakemark.h)
// must still read the whole mark kFakeMark, tags and entity as sent. Gives one line per text that does
// not ("QLabel systime_lbl in CConfigDlg: shown \"12:00Mq7<\""), empty when all hold.
// marked counts the texts that held the token, so a caller can tell that switch texts were seen at all.
QStringList switchMarkupRendered(QWidget *window, int *marked = nullptr);

// For QtTest: fails the test where a window renders switch text as markup, or where it shows no marked
// text at all (then the check proved nothing: the fake switch was not in marked mode, or the window
// holds no switch data yet).
#define VERIFY_SWITCH_TEXT_PLAIN(window)                                                                       \
    do {                                                                                                       \
        int marked_ = 0;                                                                                       \
        const QStringList rendered_ = switchMarkupRendered((window), &marked_);                                \
        QVERIFY2(marked_ > 0, "the window shows no text marked by the fake switch");                           \
        QVERIFY2(rendered_.isEmpty(), qPrintable(rendered_.join('\n')));                                       \
    } while (false)
