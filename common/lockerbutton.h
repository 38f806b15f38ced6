// A button of the collapsible side panel: an on/off flag and a text label of its own.
#pragma once

#include <QPushButton>

class QLabel;
class QMenu;

class LockerButton : public QPushButton
{
    Q_OBJECT
public:
    explicit LockerButton(const QString &text = QString(), QWidget *parent = nullptr);

    bool flag() const { return m_flag; }
    void setFlag(bool on) { m_flag = on; }
    QLabel *textLabel() const { return m_textLabel; }

Q_SIGNALS:
    void show_btn_menu(QMenu *menu);
    void hide_btn_menu(QMenu *menu);

private:
    bool m_flag = false;
    QLabel *m_textLabel = nullptr;
};
