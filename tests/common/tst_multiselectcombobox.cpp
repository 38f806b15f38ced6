// The multi-select combo box: display text, tool tip, selection read-back, presets, search, opening.
#include "common/multiselectcombobox.h"

#include "support/windowtexts.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

namespace {

int rowOf(const MultiSelectComboBox &box, const QString &text)
{
    for (int row = 1; row < box.m_listWidget->count(); ++row) {
        auto *check = qobject_cast<QCheckBox *>(box.m_listWidget->itemWidget(box.m_listWidget->item(row)));
        if (check != nullptr && withoutMnemonics(check->text()) == text)
            return row;
    }
    return -1;
}

QStringList visibleEntries(const MultiSelectComboBox &box)
{
    QStringList texts;
    for (int row = 1; row < box.m_listWidget->count(); ++row) {
        if (box.m_listWidget->item(row)->isHidden())
            continue;
        texts << withoutMnemonics(
            qobject_cast<QCheckBox *>(box.m_listWidget->itemWidget(box.m_listWidget->item(row)))->text());
    }
    return texts;
}

} // namespace

class TestMultiSelectComboBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row: fill the box, preset it, click entries in the pop-up (activation), type searches,
    // then click the display line.
    void behaviour_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("preset");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("searches");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("toolTip"); // as shown
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<int>("changes");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("opens");

        const QStringList abc{"A", "B", "C"};
        QTest::newRow("two of three") << abc << QStringList() << QStringList{"C", "B"} << QStringList() << true
                                      << "B;C" << "B;C" << QStringList{"B", "C"} << 2 << abc << true;
        QTest::newRow("uncheck the last") << abc << QStringList() << QStringList{"A", "A"} << QStringList()
                                          << true << "" << "" << QStringList() << 2 << abc << true;
        QTest::newRow("unknown preset ignored, case-sensitive")
            << abc << QStringList{"X", "b", "C"} << QStringList() << QStringList() << true << "C" << "C"
            << QStringList{"C"} << 1 << abc << true;
        QTest::newRow("preset keeps other checks")
            << abc << QStringList{"C"} << QStringList{"A"} << QStringList() << true << "A;C" << "A;C"
            << QStringList{"A", "C"} << 2 << abc << true;
        QTest::newRow("entry holding ;")
            << QStringList{"GE1;GE2", "GE3"} << QStringList() << QStringList{"GE1;GE2", "GE3"} << QStringList()
            << true << "GE1;GE2;GE3" << "GE1;GE2;GE3" << QStringList{"GE1;GE2", "GE3"} << 2
            << QStringList{"GE1;GE2", "GE3"} << true;
        QTest::newRow("markup shown as plain text")
            << QStringList{"<b>x</b>"} << QStringList{"<b>x</b>"} << QStringList() << QStringList() << true
            << "<b>x</b>" << "<b>x</b>" << QStringList{"<b>x</b>"}
            << 1 << QStringList{"<b>x</b>"} << true;
        // A check box takes "&" for a mnemonic mark: the entry still reads, and is given back, as sent.
        QTest::newRow("entry holding &")
            << QStringList{"A&B", "C"} << QStringList() << QStringList{"A&B"} << QStringList{"&"} << true << "A&B"
            << "A&B" << QStringList{"A&B"} << 1 << QStringList{"A&B"} << true;
        const QStringList ports{"GE1", "ge2", "gE3", "FE4", "Port g e"};
        QTest::newRow("search ignores case") << ports << QStringList() << QStringList() << QStringList{"ge"}
                                             << true << "" << "" << QStringList() << 0
                                             << QStringList{"GE1", "ge2", "gE3"} << true;
        QTest::newRow("cleared search shows all") << ports << QStringList() << QStringList()
                                                  << QStringList{"ge", "1", ""} << true << "" << ""
                                                  << QStringList() << 0 << ports << true;
        QTest::newRow("search keeps checks") << ports << QStringList{"FE4"} << QStringList() << QStringList{"GE"}
                                             << true << "FE4" << "FE4" << QStringList{"FE4"} << 1
                                             << QStringList{"GE1", "ge2", "gE3"} << true;
        QTest::newRow("disabled box does not open") << abc << QStringList{"B"} << QStringList() << QStringList()
                                                    << false << "B" << "B" << QStringList{"B"} << 1 << abc
                                                    << false;
    }
    void behaviour()
    {
        QFETCH(QStringList, entries);
        QFETCH(QStringList, preset);
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, searches);
        QFETCH(bool, enabled);
        QFETCH(QString, display);
        QFETCH(QString, toolTip);
        QFETCH(QStringList, selected);
        QFETCH(int, changes);
        QFETCH(QStringList, visible);
        QFETCH(bool, opens);

        QWidget owner;
        auto *box = new MultiSelectComboBox;
        box->setParent(&owner);
        box->resize(260, 30);
        owner.resize(300, 200);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QSignalSpy spy(box, &MultiSelectComboBox::selectionChange);

        box->addItems(entries);
        box->setSelectedItems(preset);
        for (const QString &text : clicks) {
            const int row = rowOf(*box, text);
            QVERIFY(row > 0);
            // The pop-up makes the clicked row current, then reports the activation.
            box->setCurrentIndex(row);
            emit box->activated(row);
        }
        // The search row is no entry: activating it changes nothing, the display included.
        box->setCurrentIndex(0);
        emit box->activated(0);
        for (const QString &text : searches) {
            box->m_searchEdit->clear();
            QTest::keyClicks(box->m_searchEdit, text);
        }
        // The search line's clear button fades in and out; let the fade end, or its animation, which
        // only a later tick frees, outlives the box.
        if (auto *clearButton = box->m_searchEdit->findChild<QToolButton *>()) {
            const qreal opacity = box->m_searchEdit->text().isEmpty() ? 0.0 : 1.0;
            QTRY_COMPARE_WITH_TIMEOUT(clearButton->property("opacity").toReal(), opacity, 30000);
        }

        QCOMPARE(box->m_lineEdit->text(), display);
        // What the tool tip shows, whether it is given as plain or as rich text.
        QString tip = box->m_lineEdit->toolTip();
        if (Qt::mightBeRichText(tip)) {
            QTextDocument doc;
            doc.setHtml(tip);
            tip = doc.toPlainText();
        }
        QCOMPARE(tip, toolTip);
        QCOMPARE(box->selectedItems(), selected);
        QCOMPARE(spy.count(), changes);
        if (changes > 0)
            QCOMPARE(spy.last().at(0).toString(), display);
        QCOMPARE(visibleEntries(*box), visible);
        QVERIFY(!box->m_listWidget->item(0)->isHidden());

        box->setEnabled(enabled);
        QTest::mouseClick(box->m_lineEdit, Qt::LeftButton);
        QCOMPARE(box->view()->isVisible(), opens);
    }

    // The pop-up stays open while the cursor is over the band one box-height tall just below the box.
    void popupKeptOpenBelowBox_data()
    {
        QTest::addColumn<QPoint>("cursor"); // relative to the box's top-left corner; the box is 260 x 30
        QTest::addColumn<bool>("stays");
        QTest::newRow("band below") << QPoint(10, 35) << true;
        QTest::newRow("right edge of the band") << QPoint(260, 31) << true;
        QTest::newRow("left edge of the band") << QPoint(0, 59) << true;
        QTest::newRow("on the box") << QPoint(10, 15) << false;
        QTest::newRow("bottom edge of the box") << QPoint(10, 30) << false;
        QTest::newRow("two heights down") << QPoint(10, 60) << false;
        QTest::newRow("left of the band") << QPoint(-1, 35) << false;
        QTest::newRow("right of the band") << QPoint(261, 35) << false;
    }
    void popupKeptOpenBelowBox()
    {
        QFETCH(QPoint, cursor);
        QFETCH(bool, stays);
        QWidget owner;
        auto *box = new MultiSelectComboBox;
        box->setParent(&owner);
        box->setGeometry(20, 20, 260, 30);
        box->addItems({"A", "B"});
        owner.resize(320, 300);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        box->showPopup();
        QVERIFY(box->view()->isVisible());
        QCursor::setPos(box->mapToGlobal(cursor));
        QCOMPARE(QCursor::pos(), box->mapToGlobal(cursor));
        box->hidePopup();
        QCOMPARE(box->view()->isVisible(), stays);
    }

    // Every checked entry is in sight, however many: the list wraps between entries and the box grows
    // in height to hold it (an owner's fixed height too), and gets its height back when it is short again.
    void wholeListShown_data()
    {
        QTest::addColumn<int>("ports");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("fixedHeight");
        QTest::newRow("eight ports, 200 wide") << 8 << 200 << false;
        QTest::newRow("28 ports, 260 wide, fixed height") << 28 << 260 << true;
        QTest::newRow("52 ports, 200 wide") << 52 << 200 << false;
        QTest::newRow("two ports fit one line") << 2 << 260 << true;
    }
    void wholeListShown()
    {
        QFETCH(int, ports);
        QFETCH(int, width);
        QFETCH(bool, fixedHeight);
        QWidget owner;
        auto *layout = new QVBoxLayout(&owner);
        auto *box = new MultiSelectComboBox;
        layout->addWidget(box);
        layout->addStretch();
        if (fixedHeight)
            box->setFixedSize(width, 30);
        else
            box->setFixedWidth(width);
        QStringList names;
        for (int p = 1; p <= ports; ++p)
            names << (p > 24 ? QStringLiteral("XGE%1") : QStringLiteral("GE%1")).arg(p);
        box->addItems(names);
        owner.resize(width + 40, 900);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        const int oneLine = box->height();
        box->setSelectedItems(names);
        QTRY_VERIFY(box->m_display->height() >= box->m_display->heightForWidth(box->m_display->width()));

        const QString joined = names.join(QLatin1Char(';'));
        QCOMPARE(box->m_lineEdit->text(), joined);
        QCOMPARE(box->m_display->text().remove(QChar(0x200B)), joined);
        QVERIFY(box->m_display->isVisible());
        QVERIFY(box->m_display->wordWrap());
        QCOMPARE(box->m_display->textFormat(), Qt::PlainText);
        // Inside the box, every line of it.
        QVERIFY(box->rect().contains(box->m_display->geometry()));
        const QFontMetrics fm(box->m_display->font());
        const int lines = (box->m_display->heightForWidth(box->m_display->width()) + fm.height() / 2) / fm.height();
        const bool wraps = fm.horizontalAdvance(joined) > box->m_display->width();
        QCOMPARE(lines > 1, wraps);
        QCOMPARE(box->height() > oneLine, wraps);
        if (fixedHeight && !wraps)
            QCOMPARE(box->height(), 30);
        // No line is wider than the label: wrapped between entries, never cut inside one.
        for (const QString &name : names)
            QVERIFY(fm.horizontalAdvance(name + ";") <= box->m_display->width());

        // Back to one entry: one line, the box as it was.
        for (int row = 2; row < box->m_listWidget->count(); ++row)
            qobject_cast<QCheckBox *>(box->m_listWidget->itemWidget(box->m_listWidget->item(row)))->setChecked(false);
        QTRY_COMPARE(box->height(), oneLine);
        QCOMPARE(box->m_display->text(), names.first());
        // A click on the shown list opens the pop-up, as one on the line did.
        QTest::mouseClick(box->m_display, Qt::LeftButton);
        QVERIFY(box->view()->isVisible());
        box->QComboBox::hidePopup();
    }

    // Enter in the display line must not add the display text as an entry of its own.
    void enterAddsNoEntry()
    {
        MultiSelectComboBox box;
        box.addItems({"A", "B"});
        box.setSelectedItems({"A", "B"});
        box.show();
        QTest::keyClick(box.m_lineEdit, Qt::Key_Return);
        QCOMPARE(box.count(), 3);
        QCOMPARE(box.m_lineEdit->text(), QStringLiteral("A;B"));
    }

    void wheelLeavesSelectionAlone()
    {
        MultiSelectComboBox box;
        box.addItems({"A", "B"});
        box.setSelectedItems({"B"});
        box.show();
        QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&box, &wheel);
        QCOMPARE(box.currentIndex(), 0);
        QCOMPARE(box.m_lineEdit->text(), QStringLiteral("B"));
    }
};

QTEST_MAIN(TestMultiSelectComboBox)
#include "tst_multiselectcombobox.moc"
