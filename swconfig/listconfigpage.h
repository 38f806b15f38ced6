// A read-only list page of the configuration window: what the switch reports, one row per record, with
// a refresh button and a live search over every column.
#pragma once

#include "swconfig/configdlg.h"
#include "swconfig/configpage.h"
#include "swconfig/configstyle.h"
#include "swconfig/configtable.h"

#include <QBoxLayout>
#include <QIcon>
#include <QLineEdit>
#include <QStringList>
#include <QTableWidget>
#include <QToolButton>

#include <vector>

// A page derives from it with its record type and its loader, calls buildList() from build() and says
// in rowTexts() what each column shows:
//
//     class CNbPage : public CListConfigPage<SW_NEIGHBOR_INFO_S>
//     {
//     public:
//         explicit CNbPage(CConfigDlg *dlg) : CListConfigPage(dlg, PAGE_NB, &loadNbInfo) {}
//         void build() override { buildList(form()->nb_flush_btn, form()->nb_line, form()->verticalLayout_3,
//                                           "m_nbTable", {tr("IP地址"), ...}, {120, ...}); }
//     protected:
//         QStringList rowTexts(const SW_NEIGHBOR_INFO_S &n) const override { return {...}; }
//     };
template <class Record>
class CListConfigPage : public CConfigPageOf<std::vector<Record>>
{
    using Base = CConfigPageOf<std::vector<Record>>;

public:
    CListConfigPage(CConfigDlg *dlg, int pageId, typename Base::LoadFunction load)
        : Base(dlg, pageId, load)
    {
    }

protected:
    // GUI thread: one text per column for the record's row.
    virtual QStringList rowTexts(const Record &record) const = 0;

    // From build(): the table below the page's tool row; the refresh empties the search line first, so
    // the new list shows whole.
    void buildList(QToolButton *flush, QLineEdit *search, QBoxLayout *layout, const QString &tableName,
                   const QStringList &labels, const QVector<int> &widths)
    {
        flush->setIconSize(QSize(24, 24));
        flush->setIcon(pageIcon(QStringLiteral(":/res/images/flush.png")));
        flush->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_table = new QTableWidget(this->dlg());
        m_table->setObjectName(tableName);
        m_helper = setupConfigTable(m_table, labels, false, widths, true, 0);
        // An empty list, and a search that matches nothing, read as such rather than as a blank table.
        m_helper->setNoDataLook(CTableHelper::lightNoData());
        setupSearchLine(search);
        m_helper->setLiveSearch(search);
        layout->addWidget(m_table);
        QObject::connect(flush, &QToolButton::clicked, this, [this, search] {
            search->clear();
            this->reload();
        });
    }

    void fillData(const std::vector<Record> &records) override
    {
        m_helper->fill(int(records.size()), [&](int row) {
            const QStringList texts = rowTexts(records[size_t(row)]);
            for (int column = 0; column < texts.size(); ++column)
                m_helper->setText(row, column, texts[column]);
        });
        // Only a free text (a name) may elide; an address or a number is shown whole: its column
        // grows to the widest value, never below the width it was given.
        for (int column : wholeColumns()) {
            const int need = static_cast<const QAbstractItemView *>(m_table)->sizeHintForColumn(column);
            if (need > m_table->columnWidth(column))
                m_table->setColumnWidth(column, need);
        }
    }

    // Columns whose values are never elided.
    virtual QVector<int> wholeColumns() const { return {}; }

private:
    QTableWidget *m_table = nullptr;
    CTableHelper *m_helper = nullptr;
};
