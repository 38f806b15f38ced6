// A tab widget whose pages can be torn off into a window and put back by dropping it on the tabs.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QTabWidget>

class CZarnPopupPage;
class CZarnTabBar;

class CZarnTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    explicit CZarnTabWidget(QWidget *parent = nullptr);

    CZarnTabBar *zarnTabBar() const { return m_tabBar; }
    CZarnPopupPage *popupPage() const { return m_popup; }

public Q_SLOTS:
    // Puts the torn-off page back when `pos` (screen coordinates) lies on the tab bar.
    void addTabPage(const QPoint &pos);

private:
    void tearOff(int index);
    void restorePage();

    CZarnTabBar *m_tabBar = nullptr;
    QPointer<CZarnPopupPage> m_popup;
    int m_popupIndex = -1; // where the torn-off page goes back
};
