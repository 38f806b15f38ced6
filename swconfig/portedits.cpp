// The shared parts of the per-port edit dialogs.
#include "swconfig/portedits.h"

#include "common/msgbox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>

QString unchangedText()
{
    // Every text uses the CSubConfDlg translation context; chosenCode compares item 0 with this
    // text, so the two must stay identical.
    return QCoreApplication::translate("CSubConfDlg", "不变");
}

void addUnchangedItem(QComboBox *box)
{
    // Inserting at index 0 shifts every existing entry down by one.
    box->insertItem(0, unchangedText());
    box->setCurrentIndex(0);
}

void presetCheck(QCheckBox *box, const std::optional<bool> &shared)
{
    // The box is tristate only where the ports differ, so a box that starts on or off cannot be
    // clicked into the partial state.
    box->setTristate(!shared.has_value());
    box->setCheckState(!shared ? Qt::PartiallyChecked : *shared ? Qt::Checked : Qt::Unchecked);
}

void tellPortEditOutcome(QWidget *parent, const PortEditOutcome &outcome)
{
    Q_UNUSED(parent)
    QString text;
    // A missing port takes precedence over the partial-change note; with nothing applied and
    // nothing missing, no message is shown.
    if (!outcome.missing.isEmpty())
        text = QCoreApplication::translate("CSubConfDlg", "未找到端口: %1").arg(outcome.missing);
    else if (outcome.applied > 0)
        text = QCoreApplication::translate("CSubConfDlg", "部分端口已修改。");
    if (text.isEmpty())
        return;
    CMsgBox box(2, QCoreApplication::translate("CSubConfDlg", "提示"), text);
    box.exec();
}
