// The time page: what it shows of the switch's clock, the NTP switch, the checks of the server address,
// a set that the page shows after its reload, and a refused set.
#include "configdlgfixture.h"

#include "swconfig/configstyle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <boost/json.hpp>

// Every case opens the time page through openTimePage with its own MsgBoxAnswerer, so boxes shown
// during opening count against the case.
class TestConfigTime : public QObject
{
    Q_OBJECT
    ConfigDlgFixture f;

    CConfigDlg *openTimePage(MsgBoxAnswerer &boxes)
    {
        CConfigDlg *dlg = f.open();
        if (!dlg)
            return nullptr;
        ConfigDlgFixture::click(dlg, ConfigDlgFixture::treeItem(dlg, PAGE_TIME));
        // Returns null if any box appeared while opening or the stack did not switch to the time
        // page, so each case starts with no boxes recorded.
        if (!boxes.boxes().isEmpty() || dlg->form()->stackedWidget->currentIndex() != PAGE_TIME)
            return nullptr;
        return dlg;
    }

    // as_object throws if the body is valid JSON but not an object, and parse throws on text that
    // is not JSON.
    static boost::json::object bodyOf(const FakeRequest &r) { return boost::json::parse(r.body).as_object(); }

private slots:
    void initTestCase()
    {
        QString why;
        if (!f.start(&why))
            QSKIP(qPrintable(why));
    }
    void init() { QVERIFY(f.reset()); }
    void cleanup()
    {
        ConfigDlgFixture::deleteWindows();
    }

    void showsTheSwitchClock_data()
    {
        QTest::addColumn<int>("ntp");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QDateTime>("edit");
        // These are the bounds the edit is expected to clamp to: a 1970 clock becomes low and a
        // 2035 clock becomes high.
        const QDateTime low(QDate(2020, 1, 1), QTime(0, 0, 0));
        const QDateTime high(QDate(2030, 12, 31), QTime(23, 59, 59));
        QTest::newRow("manual") << 0 << "" << "2026-03-04 05:06:07"
                                << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        QTest::newRow("ntp") << 1 << "10.0.0.1" << "2026-03-04 05:06:07"
                             << QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7));
        // Years outside the edit's range are clamped there; the label shows the switch's text.
        QTest::newRow("1970") << 0 << "" << "1970-01-01 00:00:00" << low;
        QTest::newRow("2035") << 0 << "" << "2035-06-01 12:00:00" << high;
        // Another format: shown verbatim, the edit keeps what it had (it cannot parse it).
        QTest::newRow("other format") << 0 << "" << "2026/03/04 05:06" << QDateTime();
    }
    void showsTheSwitchClock()
    {
        QFETCH(int, ntp);
        QFETCH(QString, server);
        QFETCH(QString, clock);
        QFETCH(QDateTime, edit);
        f.fake.editState([&](FakeSwitchState &s) {
            s.isNtpEnable = ntp;
            s.ntpServer = server.toStdString();
            s.clock = clock.toStdString();
        });
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openTimePage(boxes);
        QVERIFY(dlg);
        Ui::configDialog *ui = dlg->form();
        QCOMPARE(ui->systime_lbl->text(), clock);
        QCOMPARE(ui->ntp_checkbox->isChecked(), ntp != 0);
        QCOMPARE(ui->ntpserver_line->isEnabled(), ntp != 0);
        // The server line shows the switch's server only when NTP is on; with NTP off it is
        // expected to be empty.
        QCOMPARE(ui->ntpserver_line->text(), ntp ? server : QString());
        if (edit.isValid())
            QCOMPARE(ui->datetime_edit->dateTime(), edit);
        // The combo box is expected to hold a single entry.
        QCOMPARE(ui->comboBox->count(), 1);
        if (QTest::currentDataTag() == QByteArray("manual"))
            ConfigDlgFixture::saveScreenshot(dlg, "configDialog_time");
    }

    // NTP off: the server line is cleared and disabled; the set sends {0, "", the edit's time}, which
    // the page shows after it has read the switch again.
    void manualTimeSetShownAfterReload()
    {
        f.fake.editState([](FakeSwitchState &s) {
            // NTP starts on with a server, so the click below turns it off and must clear the
            // line.
            s.isNtpEnable = 1;
            s.ntpServer = "10.0.0.1";
        });
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openTimePage(boxes);
        QVERIFY(dlg);
        Ui::configDialog *ui = dlg->form();
        ui->ntp_checkbox->click();
        QVERIFY(!ui->ntp_checkbox->isChecked());
        QVERIFY(!ui->ntpserver_line->isEnabled());
        QVERIFY(ui->ntpserver_line->text().isEmpty());
        ui->datetime_edit->setDateTime(QDateTime(QDate(2027, 8, 9), QTime(10, 11, 12)));
        // Clears the load requests, so the single System/Time request counted after the save is
        // the reload.
        f.fake.clearRequests();
        QTest::mouseClick(ui->save_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].title, QString("提示"));
        QCOMPARE(boxes.boxes()[0].text, QString("时间配置成功!"));
        const auto sets = f.fake.requestsTo("System/TimeSet");
        QCOMPARE(sets.size(), size_t(1));
        const boost::json::object body = bodyOf(sets[0]);
        QCOMPARE(body.at("IsNtpEnable").as_int64(), 0);
        QCOMPARE(body.at("NtpServer").as_string(), "");
        QCOMPARE(body.at("Time").as_string(), "2027-08-09 10:11:12");
        // Exactly three keys, so no extra field is sent alongside these.
        QCOMPARE(body.size(), size_t(3));
        QCOMPARE(f.fake.state().clock, std::string("2027-08-09 10:11:12"));
        // The label showing the new time comes from this reload, not from the edit's value.
        QCOMPARE(f.fake.requestsTo("System/Time").size(), size_t(1));
        QCOMPARE(ui->systime_lbl->text(), QString("2027-08-09 10:11:12"));
        QVERIFY(!ui->ntp_checkbox->isChecked());
    }

    // Only NTP changed: the clock sent is the switch's own, read at OK, not the one the page loaded
    // (which a later OK would set the switch back to).
    void untouchedClockIsTheSwitchsNow()
    {
        f.fake.editState([](FakeSwitchState &s) { s.clock = "2026-03-04 05:06:07"; });
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openTimePage(boxes);
        QVERIFY(dlg);
        Ui::configDialog *ui = dlg->form();
        // The switch's clock moves on after the page has loaded, so the page's 05:06:07 and the
        // switch's 05:16:40 differ.
        f.fake.editState([](FakeSwitchState &s) { s.clock = "2026-03-04 05:16:40"; });
        ui->ntp_checkbox->click();
        ui->ntpserver_line->setText("10.0.0.1");
        f.fake.clearRequests();
        QTest::mouseClick(ui->save_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        const auto sets = f.fake.requestsTo("System/TimeSet");
        QCOMPARE(sets.size(), size_t(1));
        const boost::json::object body = bodyOf(sets[0]);
        QCOMPARE(body.at("IsNtpEnable").as_int64(), 1);
        // The later value proves the page reads the switch's clock at OK instead of resending the
        // one it loaded.
        QCOMPARE(body.at("Time").as_string(), "2026-03-04 05:16:40");
    }

    // With NTP on, only a whole dotted address is sent; anything else turns the line red.
    void ntpServerChecked_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("sent");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        // A three-digit part with a leading zero is rejected, while the two-digit "01" in the last
        // row is accepted.
        QTest::newRow("three digits with a zero") << "001.2.3.4" << false;
        QTest::newRow("256") << "256.1.1.1" << false;
        QTest::newRow("name") << "ntp.example" << false;
        // Surrounding blanks are not trimmed before the check, so the trailing space rejects the
        // address.
        QTest::newRow("trailing blank") << "10.0.0.1 " << false;
        QTest::newRow("address") << "10.0.0.1" << true;
        QTest::newRow("two-digit zero") << "10.0.01.1" << true;
    }
    void ntpServerChecked()
    {
        QFETCH(QString, server);
        QFETCH(bool, sent);
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openTimePage(boxes);
        QVERIFY(dlg);
        Ui::configDialog *ui = dlg->form();
        ui->ntp_checkbox->click();
        QVERIFY(ui->ntp_checkbox->isChecked());
        QVERIFY(ui->ntpserver_line->isEnabled());
        ui->ntpserver_line->setText(server);
        f.fake.clearRequests();
        QTest::mouseClick(ui->save_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        const auto sets = f.fake.requestsTo("System/TimeSet");
        QCOMPARE(sets.size(), size_t(sent ? 1 : 0));
        // The line takes the rejected style exactly when nothing is sent.
        QCOMPARE(ui->ntpserver_line->styleSheet() == QLatin1String(kLineRejectedStyle), !sent);
        if (!sent) {
            // A rejected address is shown only by the red line, with no message box.
            QVERIFY(boxes.boxes().isEmpty());
            return;
        }
        const boost::json::object body = bodyOf(sets[0]);
        QCOMPARE(body.at("IsNtpEnable").as_int64(), 1);
        QCOMPARE(QString::fromStdString(std::string(body.at("NtpServer").as_string())), server);
        QCOMPARE(f.fake.state().ntpServer, server.toStdString());
        QCOMPARE(ui->ntpserver_line->text(), server);
    }

    // A refused set says so, and the page then shows the switch's settings, not the refused input.
    void refusedSetShowsTheSwitchState()
    {
        MsgBoxAnswerer boxes;
        QPointer<CConfigDlg> dlg = openTimePage(boxes);
        QVERIFY(dlg);
        Ui::configDialog *ui = dlg->form();
        // Captured before the refused set, so the check can confirm the switch and the page both
        // still hold it.
        const std::string clock = f.fake.state().clock;
        ui->datetime_edit->setDateTime(QDateTime(QDate(2027, 8, 9), QTime(10, 11, 12)));
        f.fake.script("System/TimeSet", FakeReply::withCode(60002));
        QTest::mouseClick(ui->save_btn, Qt::LeftButton);
        QVERIFY(ConfigDlgFixture::waitIdle());
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, QString("时间配置失败!"));
        QCOMPARE(f.fake.state().clock, clock);
        QCOMPARE(ui->systime_lbl->text(), QString::fromStdString(clock));
        // The edit is reset to the switch's clock, compared in the same text format the switch
        // uses.
        QCOMPARE(ui->datetime_edit->dateTime().toString("yyyy-MM-dd HH:mm:ss"), QString::fromStdString(clock));
    }
};

QTEST_MAIN(TestConfigTime)
#include "tst_configtime.moc"
