/*
 * Runs a report-view list on a flat Qt tree widget, where a row index is the position of a
 * top-level item. Row methods go through a lookup that gives null for an unbound widget or a bad
 * index, which they turn into FALSE, 0, -1 or an empty string. Item data sits in the row's first
 * column, and changing rows or their data marks a search index stale, so that the next search by
 * data rebuilds it. Selection and focus are held by the tree, not here. A small progress control
 * over a Qt progress bar follows at the end.
 */
#include "ui/toolkit/ListCtrl.h"

#include "ui/toolkit/DialogWidgets.h"

#include <QHeaderView>
#include <QProgressBar>
#include <QTreeWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kDataRole = Qt::UserRole;

QString ToQ(const std::string& str)
{
    // The explicit size keeps text after an embedded zero byte.
    return QString::fromUtf8(str.data(), static_cast<qsizetype>(str.size()));
}

Qt::Alignment AlignmentOf(int nFormat)
{
    // The low two bits hold the justification, so other format flags in nFormat do not disturb the
    // choice.
    switch (nFormat & 3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

}  // namespace

QTreeWidget* CListCtrl::List() const
{
    return qobject_cast<QTreeWidget*>(m_pWidget.data());
}

QTreeWidgetItem* CListCtrl::Item(int nItem) const
{
    QTreeWidget* pList = List();
    if (pList == nullptr || nItem < 0 || nItem >= pList->topLevelItemCount())
        return nullptr;
    return pList->topLevelItem(nItem);
}

int CListCtrl::InsertColumn(int nCol, const std::string& strHeading, int nFormat, int nWidth)
{
    QTreeWidget* pList = List();
    if (pList == nullptr || nCol < 0)
        return -1;
    const int nCount = pList->columnCount();
    // A position past the end appends: with 2 columns, nCol 9 becomes 2, and that is the index
    // answered.
    const int nAt = std::min(nCol, nCount);
    QTreeWidgetItem* pHeader = pList->headerItem();
    // The tree can only grow at its right end, so a column is inserted by copying the header,
    // growing it and writing it back shifted. Headings A, B with X inserted at 1 become A, X, B;
    // alignments and widths move the same way.
    std::vector<QString> headings;
    std::vector<Qt::Alignment> aligns;
    for (int i = 0; i < nCount; ++i) {
        headings.push_back(pHeader->text(i));
        aligns.push_back(Qt::Alignment(pHeader->textAlignment(i)));
    }
    headings.insert(headings.begin() + nAt, ToQ(strHeading));
    aligns.insert(aligns.begin() + nAt, AlignmentOf(nFormat));
    std::vector<int> widths;
    for (int i = 0; i < nCount; ++i)
        widths.push_back(pList->header()->sectionSize(i));
    pList->setColumnCount(nCount + 1);
    for (int i = 0; i <= nCount; ++i) {
        pHeader->setText(i, headings[static_cast<size_t>(i)]);
        pHeader->setTextAlignment(i, aligns[static_cast<size_t>(i)]);
    }
    // A negative width, the default argument, takes the header's default section size.
    widths.insert(widths.begin() + nAt, nWidth >= 0 ? nWidth : pList->header()->defaultSectionSize());
    for (int i = 0; i <= nCount; ++i)
        pList->header()->resizeSection(i, widths[static_cast<size_t>(i)]);
    return nAt;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    QTreeWidget* pList = List();
    if (pList == nullptr || nCol < 0 || nCol >= pList->columnCount())
        return 0;
    return pList->header()->sectionSize(nCol);
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    QTreeWidget* pList = List();
    if (pList == nullptr || nCol < 0 || nCol >= pList->columnCount())
        return FALSE;
    pList->header()->resizeSection(nCol, cx);
    return TRUE;
}

DWORD CListCtrl::SetExtendedStyle(DWORD dwNewStyle)
{
    // Rows are always selected whole; the style is kept for those who read it back.
    const DWORD dwOld = m_dwExStyle;
    m_dwExStyle = dwNewStyle;
    return dwOld;
}

int CListCtrl::InsertItem(int nItem, const std::string& strText)
{
    QTreeWidget* pList = List();
    if (pList == nullptr || nItem < 0)
        return -1;
    // The row may land lower than asked: InsertItem(10) on 3 rows gives row 3. Callers should use
    // the answered index for the calls that fill in the row.
    const int nAt = std::min(nItem, pList->topLevelItemCount());
    auto* pItem = new QTreeWidgetItem();
    pItem->setText(0, ToQ(strText));
    pItem->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
    QTreeWidgetItem* pHeader = pList->headerItem();
    // Cells copy the header's alignment once, at insertion, so the columns have to exist before
    // the rows.
    for (int i = 0; i < pList->columnCount(); ++i)
        pItem->setTextAlignment(i, Qt::Alignment(pHeader->textAlignment(i)));
    // The tree owns the item from here on.
    pList->insertTopLevelItem(nAt, pItem);
    DataChanged();
    return nAt;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const std::string& strText)
{
    QTreeWidgetItem* pItem = Item(nItem);
    // Column 0 is accepted even if the tree reports no columns.
    if (pItem == nullptr || nSubItem < 0 || nSubItem >= std::max(1, List()->columnCount()))
        return FALSE;
    pItem->setText(nSubItem, ToQ(strText));
    return TRUE;
}

std::string CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    QTreeWidgetItem* pItem = Item(nItem);
    // No upper bound is needed for nSubItem: Qt answers an empty text for a column the item lacks.
    if (pItem == nullptr || nSubItem < 0)
        return {};
    return pItem->text(nSubItem).toStdString();
}

int CListCtrl::GetItemText(int nItem, int nSubItem, char* pszText, int nLen) const
{
    if (pszText == nullptr || nLen <= 0)
        return 0;
    const std::string strText = GetItemText(nItem, nSubItem);
    // One byte is kept for the terminator. With the 3-byte text "aé" and nLen 3, nCopy starts at
    // 2, which would split the é; the loop steps back to 1 and just "a" is copied. Text that fits
    // whole skips the loop.
    size_t nCopy = std::min(strText.size(), static_cast<size_t>(nLen - 1));
    // Back off to the start of a UTF-8 character.
    while (nCopy > 0 && nCopy < strText.size() && (static_cast<unsigned char>(strText[nCopy]) & 0xC0) == 0x80)
        --nCopy;
    strText.copy(pszText, nCopy);
    pszText[nCopy] = '\0';
    return static_cast<int>(nCopy);
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    QTreeWidgetItem* pItem = Item(nItem);
    if (pItem == nullptr)
        return FALSE;
    pItem->setData(0, kDataRole, QVariant::fromValue<qulonglong>(dwData));
    DataChanged();
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    QTreeWidgetItem* pItem = Item(nItem);
    if (pItem == nullptr)
        return 0;
    return static_cast<DWORD_PTR>(pItem->data(0, kDataRole).toULongLong());
}

int CListCtrl::GetItemCount() const
{
    QTreeWidget* pList = List();
    return pList != nullptr ? pList->topLevelItemCount() : 0;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    QTreeWidget* pList = List();
    // Item() is null for an unbound list too, so pList is valid past this check.
    if (Item(nItem) == nullptr)
        return FALSE;
    // Taking the item out hands its ownership back, so it must be deleted here.
    delete pList->takeTopLevelItem(nItem);
    DataChanged();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    QTreeWidget* pList = List();
    if (pList == nullptr)
        return FALSE;
    pList->clear();
    DataChanged();
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    QTreeWidgetItem* pItem = Item(nItem);
    if (pItem == nullptr)
        return 0;
    UINT nState = 0;
    if (pItem->isSelected())
        nState |= LVIS_SELECTED;
    // Focus is the tree's current item, so at most one row reports it.
    if (List()->currentItem() == pItem)
        nState |= LVIS_FOCUSED;
    return nState & nMask;
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    QTreeWidget* pList = List();
    if (pList == nullptr)
        return FALSE;
    // Item -1 stands for every item.
    const int nFirst = nItem < 0 ? 0 : nItem;
    // On an empty list, item -1 gives a last row of -1: the loop does not run and the answer is
    // still TRUE.
    const int nLast = nItem < 0 ? pList->topLevelItemCount() - 1 : nItem;
    if (nItem >= 0 && Item(nItem) == nullptr)
        return FALSE;
    for (int i = nFirst; i <= nLast; ++i) {
        QTreeWidgetItem* pItem = pList->topLevelItem(i);
        // Bits outside nMask stay as they are; a masked bit that is 0 in nState deselects the row.
        if ((nMask & LVIS_SELECTED) != 0)
            pItem->setSelected((nState & LVIS_SELECTED) != 0);
        // Focus can be given but not taken away here. NoUpdate moves the current item without
        // touching the selection. For item -1 the last row ends up with the focus.
        if ((nMask & LVIS_FOCUSED) != 0 && (nState & LVIS_FOCUSED) != 0)
            pList->setCurrentItem(pItem, 0, QItemSelectionModel::NoUpdate);
    }
    return TRUE;
}

UINT CListCtrl::GetSelectedCount() const
{
    QTreeWidget* pList = List();
    return pList != nullptr ? static_cast<UINT>(pList->selectedItems().size()) : 0U;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    const int nCount = GetItemCount();
    // The search starts after nItem, so -1 begins at row 0. LVNI_SELECTED is the one flag looked
    // at; without it the next row matches.
    for (int i = nItem + 1; i < nCount; ++i) {
        if ((nFlags & LVNI_SELECTED) == 0 || Item(i)->isSelected())
            return i;
    }
    return -1;
}

POSITION CListCtrl::GetFirstSelectedItemPosition() const
{
    const int nFirst = GetNextItem(-1, LVNI_SELECTED);
    // Positions are row + 1, which lets 0 mean the end while row 0 stays reachable as 1.
    return nFirst < 0 ? 0 : nFirst + 1;
}

int CListCtrl::GetNextSelectedItem(POSITION& pos) const
{
    // Answers the row held in pos and looks ahead for the next one: with rows 4 and 7 selected,
    // pos 5 answers 4 and becomes 8. The stored position is a row index, so deleting rows during
    // the walk shifts what it points to. Call it only while pos is not 0.
    const int nItem = static_cast<int>(pos) - 1;
    const int nNext = GetNextItem(nItem, LVNI_SELECTED);
    pos = nNext < 0 ? 0 : nNext + 1;
    return nItem;
}

int CListCtrl::FindItem(const LVFINDINFO* pFindInfo, int nStart) const
{
    if (pFindInfo == nullptr || (pFindInfo->flags & LVFI_PARAM) == 0 || List() == nullptr)
        return -1;
    // The data index turns the search into a look-up; it is rebuilt after any change.
    if (!m_bDataIndexValid) {
        // Rows changed directly on the widget, without DataChanged(), would leave this index
        // stale.
        m_dataIndex.clear();
        for (int i = 0; i < GetItemCount(); ++i)
            m_dataIndex.emplace(GetItemData(i), i);
        m_bDataIndexValid = true;
    }
    int nFound = -1;
    const auto range = m_dataIndex.equal_range(static_cast<DWORD_PTR>(pFindInfo->lParam));
    for (auto it = range.first; it != range.second; ++it) {
        // Several rows may share the same data and the map has no order, so the lowest row after
        // nStart is picked. For data found at rows 1, 4 and 6, nStart 1 gives 4 and nStart -1
        // gives 1.
        if (it->second > nStart && (nFound < 0 || it->second < nFound))
            nFound = it->second;
    }
    return nFound;
}

BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData)
{
    QTreeWidget* pList = List();
    if (pList == nullptr || pfnCompare == nullptr)
        return FALSE;
    const int nCount = pList->topLevelItemCount();
    // Holds old row indexes in their new order: data 30, 10, 20 sorted ascending gives 1, 2, 0.
    // The comparison must be consistent, as std::stable_sort relies on it.
    std::vector<int> order(static_cast<size_t>(nCount));
    std::vector<LPARAM> data(static_cast<size_t>(nCount));
    for (int i = 0; i < nCount; ++i) {
        order[static_cast<size_t>(i)] = i;
        data[static_cast<size_t>(i)] = static_cast<LPARAM>(GetItemData(i));
    }
    // The comparison may read the list (by item data), so the items stay in place meanwhile.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return pfnCompare(data[static_cast<size_t>(a)], data[static_cast<size_t>(b)], static_cast<LPARAM>(dwData)) < 0;
    });
    // Selection and current item are lost when items leave the tree, so both are noted first and
    // restored once the rows are back.
    QTreeWidgetItem* pCurrent = pList->currentItem();
    std::vector<QTreeWidgetItem*> items;
    std::vector<bool> selected;
    for (int nIndex : order) {
        QTreeWidgetItem* pItem = pList->topLevelItem(nIndex);
        items.push_back(pItem);
        selected.push_back(pItem->isSelected());
    }
    // Keeps the tree widget from emitting its selection and current-item signals during the
    // rebuild.
    const QSignalBlocker blocker(pList);
    // The items are detached, not deleted, so the saved pointers stay valid until they are added
    // again.
    while (pList->topLevelItemCount() > 0)
        pList->takeTopLevelItem(0);
    for (QTreeWidgetItem* pItem : items)
        pList->addTopLevelItem(pItem);
    for (size_t i = 0; i < items.size(); ++i)
        items[i]->setSelected(selected[i]);
    if (pCurrent != nullptr)
        pList->setCurrentItem(pCurrent, 0, QItemSelectionModel::NoUpdate);
    DataChanged();
    return TRUE;
}

void CListCtrl::OnRButtonDown(UINT, POINT)
{
    // CListWidget declares no Q_OBJECT, so qobject_cast could not tell it from its base. On
    // another kind of widget this does nothing.
    if (auto* pList = dynamic_cast<kv::ui::CListWidget*>(m_pWidget.data()))
        pList->DefaultRightButtonDown();
}

int CProgressCtrl::SetPos(int nPos)
{
    auto* pBar = qobject_cast<QProgressBar*>(m_pWidget.data());
    if (pBar == nullptr)
        return 0;
    // A fresh QProgressBar reports a value below its minimum (-1 for a range from 0), which is
    // answered as the minimum.
    const int nOld = pBar->value() < pBar->minimum() ? pBar->minimum() : pBar->value();
    // QProgressBar ignores values out of range, so they are clamped: 150 on a 0 to 100 bar shows
    // 100.
    pBar->setValue(std::clamp(nPos, pBar->minimum(), pBar->maximum()));
    return nOld;
}
