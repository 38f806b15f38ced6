// The window-text walk and its check that switch texts read as plain text: each way a window can
// render a switch's markup is caught, and each plain way passes.
#include "support/windowtexts.h"

#include "fakemark.h"

#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QGraphicsView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

namespace {

const QString kMark = QString::fromLatin1(kFakeMark);
const QString kName = "GE1" + kMark;

} // namespace

class TestWindowTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One shown switch text per row, set the way the row says; whether the check finds it rendered.
    void check_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("rendered");
        QTest::newRow("label, auto format") << "label-auto" << true;
        QTest::newRow("label, plain format") << "label-plain" << false;
        QTest::newRow("label, rich with the text escaped") << "label-escaped" << false;
        QTest::newRow("tooltip") << "tooltip" << true;
        QTest::newRow("tooltip, escaped") << "tooltip-escaped" << false;
        QTest::newRow("button") << "button" << true;
        QTest::newRow("button, ampersands doubled") << "button-doubled" << false;
        QTest::newRow("window title") << "title" << false;
        QTest::newRow("table cell") << "cell" << false;
        QTest::newRow("cell tooltip") << "cell-tooltip" << true;
        QTest::newRow("cell widget, auto format") << "cell-widget" << true;
        QTest::newRow("scene text, html") << "scene-html" << true;
        QTest::newRow("scene text, plain") << "scene-plain" << false;
        QTest::newRow("scene simple text") << "scene-simple" << false;
    }
    void check()
    {
        QFETCH(QString, how);
        QFETCH(bool, rendered);
        // The walk's findings name the widget by class and object name, so the "in QWidget window"
        // check below depends on this object name staying "window".
        QWidget window;
        window.setObjectName("window");
        auto *layout = new QVBoxLayout(&window);
        auto *table = new QTableWidget(1, 1, &window);
        layout->addWidget(table);
        auto *view = new QGraphicsView(&window);
        // The scene is parented to the view, so it is destroyed along with the window's widget
        // tree at the end of each row.
        auto *scene = new QGraphicsScene(view);
        view->setScene(scene);
        layout->addWidget(view);
        auto *label = new QLabel(&window);
        label->setObjectName("name_lbl");
        layout->addWidget(label);
        auto *button = new QPushButton(&window);
        layout->addWidget(button);
        // Something switch-free beside it, which the check leaves alone.
        auto *fixed = new QLabel("<b>Port</b>", &window);
        layout->addWidget(fixed);

        // Each branch places the marked name in exactly one spot. A "how" that matches no branch
        // places it nowhere, and the marked == 1 comparison then fails.
        if (how == "label-auto")
            label->setText(kName);
        else if (how == "label-plain")
            label->setTextFormat(Qt::PlainText), label->setText(kName);
        else if (how == "label-escaped")
            label->setText("<i>" + kName.toHtmlEscaped() + "</i>");
        else if (how == "tooltip")
            label->setToolTip(kName);
        else if (how == "tooltip-escaped")
            label->setToolTip("<p>" + kName.toHtmlEscaped() + "</p>");
        else if (how == "button")
            button->setText(kName);
        else if (how == "button-doubled")
            button->setText(QString(kName).replace('&', "&&"));
        else if (how == "title")
            window.setWindowTitle(kName);
        else if (how == "cell")
            table->setItem(0, 0, new QTableWidgetItem(kName));
        else if (how == "cell-tooltip")
            table->setItem(0, 0, new QTableWidgetItem("GE1")), table->item(0, 0)->setToolTip(kName);
        else if (how == "cell-widget")
            table->setCellWidget(0, 0, new QLabel(kName));
        else if (how == "scene-html")
            scene->addItem(new QGraphicsTextItem), static_cast<QGraphicsTextItem *>(scene->items().first())->setHtml(kName);
        else if (how == "scene-plain")
            scene->addItem(new QGraphicsTextItem(kName));
        else if (how == "scene-simple")
            scene->addItem(new QGraphicsSimpleTextItem(kName));
        // The window is shown and exposed before the walk, because the walk leaves out hidden
        // texts, as hiddenTextsAreLeftOut checks.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The second argument receives the count of shown texts carrying the mark. The returned
        // list holds one description for each of those texts that is rendered rather than read as
        // plain text.
        int marked = 0;
        const QStringList found = switchMarkupRendered(&window, &marked);
        // The fixed "<b>Port</b>" label renders rich text but holds no mark. It is neither counted
        // nor reported, so every row expects exactly one marked text.
        QCOMPARE(marked, 1);
        QCOMPARE(found.size(), rendered ? 1 : 0);
        // A finding reads like "... of ... in QWidget window", naming what was rendered and where.
        if (rendered)
            QVERIFY2(found.first().contains(" of ") && found.first().contains("in QWidget window"),
                     qPrintable(found.first()));
    }

    // What is hidden is not shown: a hidden label, a hidden row, a page behind another.
    void hiddenTextsAreLeftOut()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *hidden = new QLabel(kName, &window);
        layout->addWidget(hidden);
        hidden->hide();
        auto *table = new QTableWidget(2, 1, &window);
        layout->addWidget(table);
        // Row 0 holds the bare prefix without the mark, so only the hidden row 1 carries the
        // marked name, in both its text and its tooltip.
        table->setItem(0, 0, new QTableWidgetItem("GE1"));
        table->setItem(1, 0, new QTableWidgetItem(kName));
        table->item(1, 0)->setToolTip(kName);
        table->setRowHidden(1, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The count starts at -1, so comparing it to 0 afterwards proves the call wrote it.
        int marked = -1;
        QVERIFY(switchMarkupRendered(&window, &marked).isEmpty());
        QCOMPARE(marked, 0);
        // The walk sees the shown cell, with where it is.
        bool sawCell = false;
        // The callback runs once for each shown text. Cells report their kind, raw text, model
        // index, the widget they are painted on and their rectangle.
        forEachShownText(&window, [&](const ShownText &t) {
            if (t.kind == ShownText::Cell && t.raw == "GE1") {
                sawCell = true;
                QCOMPARE(t.index.row(), 0);
                // Table cells are painted on the viewport, so the walk reports the viewport rather
                // than the QTableWidget itself.
                QCOMPARE(t.widget.data(), table->viewport());
                QVERIFY(t.rect.isValid());
            }
        });
        QVERIFY(sawCell);
    }

    void renderedTexts()
    {
        // Plain format returns the text unchanged. Auto format returns the text as it would be
        // displayed after markup is interpreted.
        QCOMPARE(renderedText(kName, Qt::PlainText), kName);
        QCOMPARE(renderedText(kName, Qt::AutoText), QStringLiteral("GE1Mq7<"));
        // "a <b" is not taken as rich text under auto format, so it comes back unchanged.
        QCOMPARE(renderedText("a <b", Qt::AutoText), QStringLiteral("a <b"));
        // A single ampersand marks a mnemonic and is dropped, while "&&" becomes one literal "&".
        QCOMPARE(withoutMnemonics("&Save && go"), QStringLiteral("Save & go"));
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets and graphics view in these tests
// require.
QTEST_MAIN(TestWindowTexts)
#include "tst_windowtexts.moc"
