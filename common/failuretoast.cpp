// The small dark box that tells the operator a change on a switch failed, and goes away by itself.
#include "common/failuretoast.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QTimer>
#include <QWidget>

QWidget *showFailureToast(const QString &text)
{
    auto *toast = new QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    toast->setObjectName(QStringLiteral("failureToast"));
    toast->setAttribute(Qt::WA_DeleteOnClose);
    toast->resize(140, 50);
    toast->setStyleSheet(QStringLiteral("background-color: rgb(0, 0, 0); color: rgb(255, 255, 255);"));
    auto *layout = new QGridLayout(toast);
    auto *icon = new QLabel(toast);
    icon->setFixedSize(18, 18);
    auto *label = new QLabel(toast);
    label->setObjectName(QStringLiteral("failureToastText"));
    label->setTextFormat(Qt::PlainText);
    label->setText(text.isEmpty() ? QCoreApplication::translate("FailureToast", "执行失败") : text);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(label, 0, 1);
    layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    toast->show();
    QTimer::singleShot(300, toast, [toast] {
        toast->setWindowOpacity(0.8);
        QTimer::singleShot(1200, toast, [toast] { toast->deleteLater(); });
    });
    return toast;
}
