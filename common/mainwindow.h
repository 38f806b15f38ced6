// The client's main window: title bar with page buttons and menus over the three stacked pages.
#pragma once

#include "common/framelessmainwindow.h"

#include <QString>

class QAction;
class QEvent;

namespace Ui {
class MainWindow;
}

// Pages of stackedWidget: 0 device_page (device table), 1 topo_page (topology), 2 alarm_page (alarms); each
// page widget gets its content in createPages(), the alarm dock goes to the bottom dock area in
// createAlarmDock(), and retranslatePages() passes a language change on to them.
class MainWindow : public FramelessMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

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

    // The about dialog and the client-configuration import and export.
    void onOpenAbout();
    void onOpenImportConfig();
    void onOpenExportConfig();

private:
    void createMenus();
    void createPages();
    void createAlarmDock();
    void retranslatePages();
    void showLogo();
    void checkPageButton(int index);
    // The language the window shows now, as a LANGUAGE value.
    QString shownLanguage() const;

    Ui::MainWindow *ui;
    QString m_language;
    QString m_pdtType;
    QString m_clientVersion;
    QString m_languageText;
    QString m_logoPath;
    QString m_iconPath;
    QString m_copyrights;
    QAction *m_importAction = nullptr;
    QAction *m_exportAction = nullptr;
    QAction *m_zhAction = nullptr;
    QAction *m_enAction = nullptr;
};
