#include "LazyEntryList.h"

#include <QTimer>

namespace {

// Rows above and below the view that are built as well, so a small scroll
// shows finished entries at once.
constexpr int MarginRows = 2;
constexpr int RowIdRole = Qt::UserRole + 1;

}

LazyEntryList::LazyEntryList(QWidget *parent)
    : QListWidget(parent)
{
}

QListWidgetItem *LazyEntryList::AddRow(const DownloadJob &job, const QSize &size, bool buildNow)
{
    auto *row = new QListWidgetItem;
    row->setSizeHint(size);
    row->setData(RowIdRole, ++m_lastRowId);
    insertItem(0, row);
    m_waiting.insert(row, job);
    if (buildNow)
        Build(row);
    return row;
}

QWidget *LazyEntryList::Entry(QListWidgetItem *row)
{
    if (m_waiting.contains(row))
        return Build(row);
    return itemWidget(row);
}

DownloadJob *LazyEntryList::WaitingJob(QListWidgetItem *row)
{
    const auto found = m_waiting.find(row);
    return found == m_waiting.end() ? nullptr : &found.value();
}

quint64 LazyEntryList::RowId(const QListWidgetItem *row)
{
    return row ? row->data(RowIdRole).toULongLong() : 0;
}

QListWidgetItem *LazyEntryList::RowWithId(quint64 id) const
{
    for (int i = 0; i < count(); ++i) {
        if (RowId(item(i)) == id)
            return item(i);
    }
    return nullptr;
}

QWidget *LazyEntryList::EntryOf(QListWidget *list, QListWidgetItem *row)
{
    if (auto *lazy = qobject_cast<LazyEntryList *>(list))
        return lazy->Entry(row);
    return list->itemWidget(row);
}

QWidget *LazyEntryList::Build(QListWidgetItem *row)
{
    const DownloadJob job = m_waiting.take(row);
    QWidget *entry = m_builder ? m_builder(row, job) : nullptr;
    if (entry)
        setItemWidget(row, entry);
    return entry;
}

void LazyEntryList::BuildInView()
{
    if (m_waiting.isEmpty() || !isVisible() || count() == 0)
        return;
    // Widgets made while the view paints would be shown half-made; the view
    // is painted again once they exist.
    if (viewport()->paintingActive()) {
        if (!m_buildQueued) {
            m_buildQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_buildQueued = false;
                BuildInView();
                viewport()->update();
            });
        }
        return;
    }
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (!top.isValid())
        return;
    // Rows are of one height; asking for the row at the bottom edge could hit
    // the gap below the last row and answer nothing.
    const int rowHeight = qMax(1, visualRect(top).height());
    const int first = qMax(0, top.row() - MarginRows);
    const int last = qMin(count() - 1, top.row() + viewport()->height() / rowHeight + 1 + MarginRows);
    for (int i = first; i <= last; ++i) {
        QListWidgetItem *row = item(i);
        if (m_waiting.contains(row))
            Build(row);
    }
}

void LazyEntryList::scrollContentsBy(int dx, int dy)
{
    QListWidget::scrollContentsBy(dx, dy);
    BuildInView();
}

void LazyEntryList::updateGeometries()
{
    QListWidget::updateGeometries();
    BuildInView();
}

void LazyEntryList::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    if (!parent.isValid()) {
        for (int i = start; i <= end; ++i)
            m_waiting.remove(item(i));
    }
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

void LazyEntryList::reset()
{
    m_waiting.clear();
    QListWidget::reset();
}
