// The client's main window: title bar with page buttons and menus over the three stacked pages.
#pragma once

#include "common/framelessmainwindow.h"
#include "topo/topobaseitem.h"

#include <QPointer>
#include <QString>
#include <QVariant>

class CAboutDlg;
class CAlarmDock;
class CAlarmPage;
class CDeviceTable;
class CTopoScene;
class CTopoView;
class QAction;
class QEvent;
class QResizeEvent;
struct tagEventInfo;

namespace http {
namespace server {
class server;
}
} // namespace http

namespace Ui {
class MainWindow;
}

// Pages of stackedWidget: 0 device_page (device table), 1 topo_page (topology), 2 alarm_page (alarms); each
// page widget gets its content in createPages(), the alarm dock goes to the bottom dock area in
// createAlarmDock(), and retranslatePages() passes a language change on to them.
class QScreen;

class MainWindow : public FramelessMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Where a window of size opens on a screen: centred on the screen, but never with its top-left
    // corner outside the available area, so on a screen smaller than the window its title bar and page
    // buttons can still be reached.
    static QPoint openingPosition(const QRect &screen, const QRect &available, const QSize &size);

    // The alarm store's new-alarm callback: runs on the alarm listener's thread and only has
    // recvAlarmSig emitted on the GUI thread, once for however many alarms come until the views
    // take them.
    void onAlarmEvent(tagEventInfo &alarm);

signals:
    // New alarms are in the store; the dock and the alarm page take them from there. The value holds
    // nothing: one signal stands for a whole batch.
    void recvAlarmSig(QVariant alarmdata);

public slots:
    void onOpenTopoPage();
    void onOpenDevicePage();
    void onOpenAlarmPage();
    void onOpenHelp();
    void onClickMinimun();
    void onClickMaximun();
    void onClickClose();
    void onLanguageMenuTriggered(QAction *action);
    void changeEvent(QEvent *e) override;

protected:
    void resizeEvent(QResizeEvent *e) override;

public slots:
    // The about dialog and the client-configuration import and export.
    void onOpenAbout();
    void onOpenImportConfig();
    void onOpenExportConfig();
    // After an import: the alarm listener goes, this instance quits, and main starts the program again
    // once the shutdown is over (never two clients side by side). A program that cannot be started is
    // reported first, then it quits all the same: after an import this instance cannot save its switch
    // list any more.
    void import_cfg_restart();
    // The information window of one managed switch, modal over this window, its load started at once.
    void onOpenDevinfoDlg(QString dev_ip);

    // Reached from the topology: a switch's web interface; the offline warning when it is not logged in.
    void onOpenRemoteCfg(QString dev_ip);
    void topoItemSelected(TopoBaseItem *item);

private:
    void createMenus();
    void createPages();
    void createAlarmDock();
    // Creates and runs the alarm listener on 0.0.0.0:8091; when the port cannot be had the window
    // opens all the same, without alarms, and says so.
    void startAlarmListener();
    // Stops, joins and deletes the alarm listener if it is still held; safe to call again.
    void releaseAlarmServer();
    void retranslatePages();
    // Shows, once, that the capture has stopped when its program ends.
    void watchCapture();
    QString lateSentText(uint64_t told, uint64_t now);
    // Shortens the title bar until its texts fit its width.
    void fitTitleBar();
    // The form's size bounded by the available geometry of the window's screen: the minimum, and the
    // window itself where it is larger or lies past the screen's edges. Again whenever the screen or
    // its available geometry changes (a panel added, a projector plugged in).
    void boundToScreen(QScreen *screen);
    void followScreen(QScreen *screen);
    void showLogo();
    void checkPageButton(int index);
    // The language the window shows now, as a LANGUAGE value.
    QString shownLanguage() const;

    Ui::MainWindow *ui;
    QMetaObject::Connection m_screenWatch;
    QString m_language;
    QString m_pdtType;
    QString m_clientVersion;
    QString m_languageText;
    QString m_logoPath;
    // The about box while it shows: one at a time.
    QPointer<CAboutDlg> m_about;
    QString m_iconPath;
    QString m_copyrights;
    QAction *m_importAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_zhAction = nullptr;
    QAction *m_enAction = nullptr;
    CAlarmDock *m_alarmDock = nullptr;
    CDeviceTable *m_deviceTable = nullptr;
    CAlarmPage *m_alarmPage = nullptr;
    CTopoScene *m_topoScene = nullptr;
    CTopoView *m_topoView = nullptr;
    http::server::server *m_alarmServer = nullptr;
};
