// The storm-control page against the stateful fake switch: the shared rate and each kind's ports, the
// row's edit button on its own kind, the batch dialog, a kind without ports switched off, rates that
// round trip, no dialog on settings that could not be read, and refusals shown.
#include "configdlgfixture.h"

#include "common/multiselectcombobox.h"
#include "swconfig/stormconfdlg.h"
#include "ui_sysconfdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QToolButton>

#include <boost/json.hpp>

namespace {

void setRate(CStormConfDlg *sub, const QString &rate)
{
    auto *edit = sub->findChild<QLineEdit *>("rate_edit");
    edit->clear();
    QTest::keyClicks(edit, rate);
}

void clickOk(CStormConfDlg *sub)
{
    QTest::mouseClick(sub->findChild<QToolButton *>("ok_btn"), Qt::LeftButton);
    QVERIFY(ConfigDlgFixture::waitIdle());
}

// Unchecks every entry of a kind's port box, as clicks in its pop-up do.
void clearPorts(MultiSelectComboBox *box)
{
    QVERIFY(box);
    for (int row = 1; row < box->m_listWidget->count(); ++row) {
        if (qobject_cast<QCheckBox *>(box->m_listWidget->itemWidget(box->m_listWidget->item(row)))->isChecked())
            box->itemClicked(row);
    }
}

} // namespace

class TestConfigStorm : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openStormPage() { return f.openPage(PAGE_STORM); }
    static QTableWidget *table(CConfigDlg *dlg) { return dlg->findChild<QTableWidget *>("m_stormTable"); }
    static QString text(CConfigDlg *dlg, int row, int column)
    {
        QTableWidgetItem *item = table(dlg)->item(row, column);
        return item ? item->text() : QString();
    }
    static void check(CConfigDlg *dlg, int row)
    {
        QTest::mouseClick(table(dlg)->cellWidget(row, 0)->findChild<QCheckBox *>("checkbox_item"), Qt::LeftButton);
    }
    static QToolButton *editButton(CConfigDlg *dlg, int row)
    {
        return table(dlg)->cellWidget(row, 4)->findChild<QToolButton *>("edit_btn");
    }
    void setStorm(int rate, std::vector<uint32_t> bc, std::vector<uint32_t> uc, std::vector<uint32_t> mc)
    {
        f.fake.editState([&](FakeSwitchState &s) {
            s.stormRate = rate;
            s.stormBc = bc;
            s.stormUc = uc;
            s.stormMc = mc;
        });
    }
    std::vector<std::string> setBodies()
    {
        std::vector<std::string> out;
        for (const FakeRequest &r : f.fake.requestsTo("Qos/SetStormControl"))
            out.push_back(ConfigDlgFixture::bodyOf(r));
        return out;
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup() { ConfigDlgFixture::deleteWindows(); }

    void showsTheRateOverAllKinds()
    {
        setStorm(20, {1, 2}, {}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        QTableWidget *t = table(dlg);
        QCOMPARE(t->rowCount(), 3);
        QCOMPARE(text(dlg, 0, 1), QString("广播速率"));
        QCOMPARE(text(dlg, 1, 1), QString("未知单播速率"));
        QCOMPARE(text(dlg, 2, 1), QString("未知组播速率"));
        QCOMPARE(text(dlg, 0, 2), QString("20%"));
        QCOMPARE(t->rowSpan(0, 2), 3);
        QCOMPARE(text(dlg, 0, 3), QString("GE1, GE2"));
        QCOMPARE(text(dlg, 1, 3), QString());
        QCOMPARE(text(dlg, 2, 3), QString());
        QCOMPARE(editButton(dlg, 0)->toolTip(), QString("配置风暴控制"));
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-storm");
    }

    // A long port list wraps in its cell, whole, and its row grows to it; the others keep their height.
    void longPortListWraps()
    {
        f.fake.editState([](FakeSwitchState &s) { s.ports = FakeSwitchState::defaultPorts(24); });
        std::vector<uint32_t> all;
        for (uint32_t id = 1; id <= 24; ++id)
            all.push_back(id);
        setStorm(20, all, {1}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        QTableWidget *t = table(dlg);
        QVERIFY(text(dlg, 0, 3).endsWith(QString("GE23, GE24")));
        QVERIFY(t->wordWrap());
        QCOMPARE(t->textElideMode(), Qt::ElideNone);
        const QFontMetrics metrics(t->font());
        const QRect needed = metrics.boundingRect(QRect(0, 0, t->columnWidth(3) - 8, 10000), Qt::TextWordWrap,
                                                  text(dlg, 0, 3));
        QVERIFY2(t->rowHeight(0) >= needed.height(), qPrintable(QString::number(t->rowHeight(0))));
        QVERIFY(t->rowHeight(0) > 40);
        QCOMPARE(t->rowHeight(1), 40);
        QCOMPARE(t->rowHeight(2), 40);
        ConfigDlgFixture::saveScreenshot(dlg, "configdlg-storm-long");
    }

    // Rate 0 from the switch: an empty cell; the dialog starts from "0", which OK refuses.
    void rateZeroIsShownEmptyAndRefused()
    {
        setStorm(0, {}, {}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        QCOMPARE(text(dlg, 0, 2), QString());
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(editButton(dlg, 0), [&](CStormConfDlg *sub) {
            QCOMPARE(sub->findChild<QLineEdit *>("rate_edit")->text(), QString("0"));
            // Untouched: nothing to change, nothing sent, nothing refused.
            clickOk(sub);
            QVERIFY(QApplication::activeModalWidget() != sub);
            QVERIFY(boxes.boxes().isEmpty());
        });
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(editButton(dlg, 0), [&](CStormConfDlg *sub) {
            sub->findChild<MultiSelectComboBox *>("bc_box")->itemClicked(1);  // GE1
            clickOk(sub);
            QCOMPARE(QApplication::activeModalWidget(), sub);
            QVERIFY(sub->findChild<QLineEdit *>("rate_edit")->text().isEmpty());
        });
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("速率不合法，请重新输入"));
        QVERIFY(f.fake.requestsTo("Qos/SetStormControl").empty());
    }

    // OK on the settings as the switch holds them sends nothing; a change to one kind's ports sends.
    void untouchedOkSendsNothing()
    {
        setStorm(20, {1, 2}, {3}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 1);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            clickOk(sub);
            QVERIFY(QApplication::activeModalWidget() != sub);
        });
        QVERIFY(f.fake.requestsTo("Qos/SetStormControl").empty());
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.fake.state().stormBc, (std::vector<uint32_t>{1, 2}));
    }

    // The edit button of one row, whatever else is checked: that kind alone.
    void editButtonActsOnItsOwnKind()
    {
        setStorm(30, {1}, {2, 3}, {4});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 2);
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(editButton(dlg, 1), [&](CStormConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("未知单播配置"));
            QCOMPARE(sub->height(), 260);
            QVERIFY(!sub->findChild<MultiSelectComboBox *>("bc_box"));
            QVERIFY(!sub->findChild<MultiSelectComboBox *>("mc_box"));
            auto *uc = sub->findChild<MultiSelectComboBox *>("uc_box");
            QVERIFY(uc);
            QCOMPARE(uc->selectedItems(), QStringList({"GE2", "GE3"}));
            QCOMPARE(sub->findChild<QLineEdit *>("rate_edit")->text(), QString("30"));
            uc->itemClicked(5);  // GE5
            clickOk(sub);
        });
        QCOMPARE(setBodies(), std::vector<std::string>{R"({"PortIdList":[2,3,5],"Type":1,"IsEnable":1,"Rate":30})"});
        QCOMPARE(f.fake.state().stormUc, (std::vector<uint32_t>{2, 3, 5}));
        QCOMPARE(f.fake.state().stormBc, std::vector<uint32_t>{1});
        QCOMPARE(text(dlg, 1, 3), QString("GE2, GE3, GE5"));
    }

    // Every kind checked: one request per kind, broadcast first, all with the same rate; a kind left
    // without ports is switched off with rate 0.
    void batchSendsEachChosenKind()
    {
        setStorm(10, {1}, {2}, {3});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 2);
        check(dlg, 0);
        check(dlg, 1);
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            QCOMPARE(sub->findChild<QLabel *>("title_lbl")->text(), QString("批量配置"));
            QCOMPARE(sub->height(), 400);
            // Every port of the switch is offered, in port order.
            auto *bc = sub->findChild<MultiSelectComboBox *>("bc_box");
            QCOMPARE(bc->count(), 9);
            QCOMPARE(bc->selectedItems(), QStringList({"GE1"}));
            setRate(sub, "45");
            bc->itemClicked(8);  // GE8
            clearPorts(sub->findChild<MultiSelectComboBox *>("mc_box"));
            clickOk(sub);
        });
        QCOMPARE(setBodies(), (std::vector<std::string>{R"({"PortIdList":[1,8],"Type":0,"IsEnable":1,"Rate":45})",
                                                        R"({"PortIdList":[2],"Type":1,"IsEnable":1,"Rate":45})",
                                                        R"({"PortIdList":[],"Type":2,"IsEnable":0,"Rate":0})"}));
        QCOMPARE(text(dlg, 0, 2), QString("45%"));
        QCOMPARE(text(dlg, 0, 3), QString("GE1, GE8"));
        QCOMPARE(text(dlg, 2, 3), QString());
    }

    // What the operator leaves, the rate or another kind's ports, goes out as the switch has it at OK,
    // not as the dialog read it: a change made at the switch while the dialog is open stays.
    void untouchedSettingsComeFromTheSwitchAtOk_data()
    {
        QTest::addColumn<QString>("rate");  // typed by the operator, or none
        QTest::addColumn<bool>("addGE8");   // to the broadcast ports
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<int>("rateAfter");
        QTest::newRow("broadcast ports changed") << QString() << true
                                                 << QStringList{R"({"PortIdList":[1,8],"Type":0,"IsEnable":1,"Rate":35})"}
                                                 << 35;
        QTest::newRow("rate changed") << "50" << false
                                      << QStringList{R"({"PortIdList":[1],"Type":0,"IsEnable":1,"Rate":50})",
                                                     R"({"PortIdList":[2,4],"Type":1,"IsEnable":1,"Rate":50})"}
                                      << 50;
    }
    void untouchedSettingsComeFromTheSwitchAtOk()
    {
        QFETCH(QString, rate);
        QFETCH(bool, addGE8);
        QFETCH(QStringList, sent);
        QFETCH(int, rateAfter);
        setStorm(20, {1}, {2}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 1);
        check(dlg, 2);
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            f.fake.editState([](FakeSwitchState &s) {
                s.stormRate = 35;
                s.stormUc = {2, 4};
            });
            if (!rate.isEmpty())
                setRate(sub, rate);
            if (addGE8)
                sub->findChild<MultiSelectComboBox *>("bc_box")->itemClicked(8);
            f.fake.clearRequests();
            clickOk(sub);
        });
        QStringList bodies;
        for (const std::string &body : setBodies())
            bodies << QString::fromStdString(body);
        QCOMPARE(bodies, sent);
        const FakeSwitchState s = f.fake.state();
        QCOMPARE(s.stormRate, rateAfter);
        QCOMPARE(s.stormUc, (std::vector<uint32_t>{2, 4}));
        QCOMPARE(s.stormBc, addGE8 ? (std::vector<uint32_t>{1, 8}) : std::vector<uint32_t>{1});
    }

    void twoKindsMakeTheMiddleSize()
    {
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 2);
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            QCOMPARE(sub->height(), 300);
            QVERIFY(!sub->findChild<MultiSelectComboBox *>("uc_box"));
        });
        QVERIFY(f.fake.requestsTo("Qos/SetStormControl").empty());
    }

    // Rates 1 to 100 % are taken and come back from the switch; others are refused.
    void rates_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("55") << "55" << true;
        QTest::newRow("100") << "100" << true;
        QTest::newRow("101") << "101" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("no number") << "abc" << false;
    }
    void rates()
    {
        QFETCH(QString, rate);
        QFETCH(bool, accepted);
        setStorm(20, {1, 2}, {}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(editButton(dlg, 0), [&](CStormConfDlg *sub) {
            setRate(sub, rate);
            clickOk(sub);
        });
        if (!accepted) {
            QCOMPARE(boxes.boxes().size(), 1);
            QVERIFY(f.fake.requestsTo("Qos/SetStormControl").empty());
            QCOMPARE(f.fake.state().stormRate, 20);
            return;
        }
        QVERIFY(boxes.boxes().isEmpty());
        QCOMPARE(f.fake.state().stormRate, rate.toInt());
        QCOMPARE(text(dlg, 0, 2), rate + "%");
        // The dialog opened again starts from what the switch now holds.
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(editButton(dlg, 0), [&](CStormConfDlg *sub) {
            QCOMPARE(sub->findChild<QLineEdit *>("rate_edit")->text(), rate);
        });
    }

    // Settings that cannot be read are never the start of a change: no dialog, nothing sent.
    void noDialogWhenTheSettingsCannotBeRead_data()
    {
        QTest::addColumn<int>("refusal");
        QTest::newRow("refused") << 60002;
        QTest::newRow("no answer") << 60005;
    }
    void noDialogWhenTheSettingsCannotBeRead()
    {
        QFETCH(int, refusal);
        setStorm(20, {1, 2}, {}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        f.fake.script("Qos/StormControlInfo", refusal == 60005 ? FakeReply::drop() : FakeReply::withCode(refusal));
        check(dlg, 0);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->storm_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QVERIFY(!qobject_cast<CStormConfDlg *>(QApplication::activeModalWidget()));
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("读取风暴控制配置失败，请稍后重试"));
        QVERIFY(f.fake.requestsTo("Qos/SetStormControl").empty());
        QCOMPARE(f.fake.state().stormBc, (std::vector<uint32_t>{1, 2}));
        QVERIFY(dlg);
    }

    void batchWithoutSelectionAsksForKinds()
    {
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        MsgBoxAnswerer boxes;
        QTest::mouseClick(dlg->form()->storm_btn, Qt::LeftButton);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("提示"));
        QCOMPARE(boxes.boxes()[0].text, QString("请选择风暴控制类型"));
        QVERIFY(f.fake.requestsTo("Qos/StormControlInfo").size() == 1);
    }

    // A refused kind is shown; the kinds after it are still sent, and the page shows the switch.
    void refusedSetIsShown()
    {
        setStorm(20, {1}, {2}, {});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 1);
        f.fake.script("Qos/SetStormControl", FakeReply::withCode(60002));
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            setRate(sub, "50");
            clickOk(sub);
            QVERIFY(QApplication::activeModalWidget() != sub);
        });
        QVERIFY(ConfigDlgFixture::toastShown());
        QCOMPARE(setBodies().size(), size_t(2));
        QCOMPARE(f.fake.state().stormRate, 50);  // the second kind went through
        QCOMPARE(text(dlg, 0, 2), QString("50%"));
    }

    // The switch's password was changed elsewhere while the dialog is open: the first kind is refused,
    // and neither the other kinds nor the page's reload send the refused password again (each refusal
    // counts toward the switch locking this computer out). The refusal is told as such, and the dialog
    // stays open with what was chosen.
    void refusedCredentialsAreSentOnce()
    {
        setStorm(20, {1}, {2}, {3});
        QPointer<CConfigDlg> dlg = openStormPage();
        QVERIFY(dlg);
        check(dlg, 0);
        check(dlg, 1);
        check(dlg, 2);
        MsgBoxAnswerer boxes;
        ToastCounter toasts;
        ConfigDlgFixture::inSubDialog<CStormConfDlg>(dlg->form()->storm_btn, [&](CStormConfDlg *sub) {
            setRate(sub, "50");
            f.fake.setPassword("changed-elsewhere");
            f.fake.clearRequests();
            clickOk(sub);
            QCOMPARE(QApplication::activeModalWidget(), sub);
        });
        QCOMPARE(toasts.count(), 0);
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("127.0.0.11 拒绝了保存的用户名或密码（密码可能已在别处修改）。现在登录吗？"));
        QCOMPARE(int(f.fake.requests().size()), 1);
        QCOMPARE(f.fake.state().stormRate, 20);
        QCOMPARE(text(dlg, 0, 2), QString("20%"));
    }
};

QTEST_MAIN(TestConfigStorm)
#include "tst_configstorm.moc"
