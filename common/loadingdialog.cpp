// A waiting dialog the operator can cancel.
#include "common/loadingdialog.h"

#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QVBoxLayout>

// The GIF plays in a label fixed at 50 by 50 and scaled to fit. The label and the cancel button
// sit centred in a vertical layout, and the movie starts here, before the dialog is ever shown.
LoadingDialog::LoadingDialog(QWidget *parent)
    : QDialog(parent)
    , m_animation(new QLabel(this))
    , m_movie(new QMovie(QStringLiteral(":/res/images/waiting.gif"), QByteArray(), this))
    , m_cancelBtn(new QPushButton(tr("取消"), this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    m_animation->setFixedSize(50, 50);
    m_animation->setScaledContents(true);
    m_animation->setMovie(m_movie);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_animation, 0, Qt::AlignHCenter);
    layout->addWidget(m_cancelBtn, 0, Qt::AlignHCenter);
    connect(m_cancelBtn, &QPushButton::clicked, this, &LoadingDialog::cancelBtnClicked);
    m_movie->start();
}

void LoadingDialog::cancelBtnClicked()
{
    emit cancelWaiting();
    // done(-1) makes exec return -1, which differs from both Accepted (1) and Rejected (0).
    done(-1);
}
