#pragma once

#include "DownloadJob.h"

#include <QHash>
#include <QListWidget>
#include <functional>

// A list of download entries that builds a row's entry widget only when it is
// first needed: when the row comes into view, or when code asks for it. An
// entry is a widget of some twenty children, about two milliseconds and a
// hundred kilobytes to make; a row still waiting for it holds only its job, so
// a paste or a restore of ten thousand links costs what the rows on screen
// cost. Once built, an entry stays: it may be downloading.
class LazyEntryList : public QListWidget
{
    Q_OBJECT
public:
    using Builder = std::function<QWidget *(QListWidgetItem *row, const DownloadJob &job)>;

    explicit LazyEntryList(QWidget *parent = nullptr);
    void SetBuilder(Builder builder) { m_builder = std::move(builder); }

    // A new row of the given size on top; its entry is built at once when
    // `buildNow`, otherwise when first needed.
    QListWidgetItem *AddRow(const DownloadJob &job, const QSize &size, bool buildNow);
    // The row's entry, built first if it was still waiting.
    QWidget *Entry(QListWidgetItem *row);
    // The job of a row still waiting for its entry, null once it is built.
    DownloadJob *WaitingJob(QListWidgetItem *row);

    // A number of the row's own, never given to another row of this list
    // (addresses of deleted rows are reused); 0 for a row not made here.
    static quint64 RowId(const QListWidgetItem *row);
    QListWidgetItem *RowWithId(quint64 id) const;

    // The row's entry for code that may be handed a plain list.
    static QWidget *EntryOf(QListWidget *list, QListWidgetItem *row);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void reset() override;

private:
    void BuildInView();
    QWidget *Build(QListWidgetItem *row);

    Builder m_builder;
    QHash<QListWidgetItem *, DownloadJob> m_waiting;
    bool m_buildQueued = false;
    quint64 m_lastRowId = 0;
};
