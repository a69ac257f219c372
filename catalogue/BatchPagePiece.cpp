/*
 * Drives a page's batch download from its widgets: a start turns table rows into batch rows, hands
 * them to BatchDownload and paints each change back into the table. Two numberings run side by
 * side, the table's rows and the batch's own from 0, and m_rows translates from batch to table.
 * The flag m_haveRun tells whether the last batch still describes the table, which retry and the
 * failed-links list depend on. Stopping and finishing both restore the buttons before Stopped is
 * emitted.
 */
#include "BatchPagePiece.h"

#include "BatchFolder.h"
#include "FinishSound.h"
#include "Prompt.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>

const QString BatchPagePiece::NewCrawlQuestion = QStringLiteral("当前有视频正在下载，是否停止下载并开始新的抓取？");
const QString BatchPagePiece::ClearQuestion = QStringLiteral("当前有视频正在下载，是否停止下载并清空列表？");

namespace {

const QString Error = QStringLiteral("错误");
const QString Confirm = QStringLiteral("再次确定");
const QString PauseText = QStringLiteral("暂停下载");
const QString ResumeText = QStringLiteral("恢复下载");

// A page without this check box passes null, which counts as unchecked.
QString Flag(const QCheckBox *box)
{
    return box && box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
}

}

// The page, table, folder, threads, start and pause widgets are used without a null check, so a
// page must supply them. The size field and the check boxes may be null.
BatchPagePiece::BatchPagePiece(const Form &form, const Columns &columns, RowOf rowOf, QObject *parent)
    : QObject(parent)
    , m_form(form)
    , m_columns(columns)
    , m_rowOf(std::move(rowOf))
    , m_emptyClearText(QStringLiteral("还没有要下载的视频"))
    , m_batch(new BatchDownload(this))
{
    m_form.folder->setText(BatchFolder::Stored());
    // A page built before a folder was chosen on another page shows it when it is shown.
    m_form.page->installEventFilter(this);
    m_form.pause->hide();
    FitColumns();
    // A choice as wide as its longest entry (a field name, a platform list)
    // would make the page wider than the window; it shows a few characters
    // and opens its list as wide as the entries need.
    for (QComboBox *choice : m_form.page->findChildren<QComboBox *>()) {
        choice->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        choice->setMinimumContentsLength(4);
    }
    connect(m_batch->Progress(), &BatchProgress::RowChanged, this, &BatchPagePiece::ShowRow);
    connect(m_batch, &BatchDownload::Send2BatchDone, this, &FinishSound::Play);
    // Connected after the sound, so the sound starts first. The buttons and the pause flag are
    // reset before Stopped goes out, so its listeners already see an idle piece.
    connect(m_batch, &BatchDownload::Send2BatchDone, this, [this] {
        RestoreButtons();
        emit Stopped(true);
    });
    m_form.table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_form.table, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_form.table->indexAt(at);
        QMenu *menu = ContextMenu(index.isValid() ? index.row() : -1);
        // popup() returns at once, so the menu has to delete itself on closing; otherwise one
        // would pile up under the table for each right click.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_form.table->viewport()->mapToGlobal(at));
    });
}

BatchPagePiece::~BatchPagePiece()
{
    // Stops the batch while the members ShowRow relies on still exist; the batch object, a child,
    // is deleted later by QObject's destructor.
    m_batch->StopAll();
}

bool BatchPagePiece::eventFilter(QObject *watched, QEvent *event)
{
    // Only an empty field is filled, so a folder already shown on this page is not replaced.
    if (watched == m_form.page && event->type() == QEvent::Show && m_form.folder->text().isEmpty())
        m_form.folder->setText(BatchFolder::Stored());
    return QObject::eventFilter(watched, event);
}

void BatchPagePiece::Start()
{
    if (m_batch->IsRunning())
        return;
    // With five rows of which three finished, one was skipped and one failed, only the failed one
    // starts. Once nothing is left to retry, the next start takes the whole table again.
    const QList<int> retry = RowsToRetry();
    if (!retry.isEmpty()) {
        StartRows(retry);
        return;
    }
    QList<int> rows;
    rows.reserve(m_form.table->rowCount());
    for (int row = 0; row < m_form.table->rowCount(); ++row)
        rows.append(row);
    StartRows(rows);
}

// All refusals come before the first change to buttons or batch, so a refused start leaves
// everything as it was. The callers make sure that no batch is running.
void BatchPagePiece::StartRows(const QList<int> &tableRows)
{
    if (m_form.table->rowCount() == 0 || tableRows.isEmpty()) {
        Prompt::Information(m_form.page, Error, QStringLiteral("还没有要下载的视频"));
        return;
    }
    const QString folder = m_form.folder->text();
    if (!BatchFolder::Exists(folder)) {
        Prompt::Information(m_form.page, Error, QStringLiteral("选择的目录不存在"));
        return;
    }
    if (m_check) {
        const QString refusal = m_check();
        if (!refusal.isEmpty()) {
            Prompt::Information(m_form.page, Error, refusal);
            return;
        }
    }
    m_paused = false;
    m_form.pause->setText(PauseText);
    m_form.pause->show();
    m_form.start->setEnabled(false);

    BatchDownload::Settings settings;
    settings.saveFolder = folder;
    // A choice without a numeric value converts to 0 and becomes one thread.
    settings.threads = qMax(1, m_form.threads->currentData().toInt());
    settings.downloadOptions = {{QStringLiteral("FileSize"), m_form.sizeLimit ? m_form.sizeLimit->text() : QString()},
                                {QStringLiteral("filterRepeat"), Flag(m_form.filterRepeat)},
                                {QStringLiteral("filterOriginal"), Flag(m_form.filterOriginal)},
                                {QStringLiteral("filterImage"), Flag(m_form.cover)}};
    QList<BatchDownload::Row> rows;
    rows.reserve(tableRows.size());
    // Batch row i belongs to tableRows[i]: retrying table rows 2 and 5 makes them batch rows 0 and
    // 1.
    for (const int row : tableRows)
        rows.append(m_rowOf(row));
    // Has to precede the batch's Start, because a row change reported during it is looked up here
    // by ShowRow.
    m_rows.Begin(m_form.table, tableRows);
    m_haveRun = true;
    m_batch->Start(rows, settings);
    for (int row = 0; row < rows.size(); ++row)
        ShowRow(row);
}

QList<int> BatchPagePiece::RowsToRetry() const
{
    QList<int> rows;
    if (!m_haveRun)
        return rows;
    const BatchProgress *progress = m_batch->Progress();
    // Both counts bound the loop, so neither the tracker nor the progress is read past its end if
    // they differ.
    for (int batchRow = 0; batchRow < m_rows.Count() && batchRow < progress->RowCount(); ++batchRow) {
        const int row = m_rows.TableRow(batchRow);
        const BatchJob &job = progress->Job(batchRow);
        // A row a chosen rule passed over (size limit, repeat or original
        // filter) would only be passed over again.
        if (row >= 0 && !job.isFinished() && !job.isSkipped())
            rows.append(row);
    }
    // Rows the table gained since (none today) would start with a full batch.
    return rows;
}

void BatchPagePiece::TogglePause()
{
    if (!m_batch->IsRunning())
        return;
    m_paused = !m_paused;
    m_form.pause->setText(m_paused ? ResumeText : PauseText);
    m_batch->Pause(m_paused);
    emit Paused(m_paused);
}

void BatchPagePiece::StopBatch()
{
    // Also called by Clear when nothing runs; the buttons are reset and Stopped is emitted in that
    // case too.
    m_batch->StopAll();
    RestoreButtons();
    emit Stopped(true);
}

void BatchPagePiece::RestoreButtons()
{
    m_paused = false;
    m_form.pause->hide();
    m_form.pause->setText(PauseText);
    if (!m_form.startStyle.isEmpty())
        m_form.start->setStyleSheet(m_form.startStyle);
    m_form.start->setEnabled(true);
}

bool BatchPagePiece::ReadyForNewCrawl()
{
    if (m_batch->IsRunning()) {
        if (!Prompt::Question(m_form.page, Confirm, NewCrawlQuestion))
            return false;
        StopBatch();
    }
    // The rows and what the last batch did with them stay until the new
    // crawl's first row replaces them (a failed crawl replaces nothing).
    return true;
}

void BatchPagePiece::Clear()
{
    // Read before the question opens, as it decides which text the user sees.
    const bool running = m_batch->IsRunning();
    if (!Prompt::Question(m_form.page, Confirm, running ? ClearQuestion : QStringLiteral("是否要清空视频列表")))
        return;
    if (m_form.table->rowCount() == 0) {
        Prompt::Information(m_form.page, Error, m_emptyClearText);
        return;
    }
    StopBatch();
    // Without this, the next start and the failed-links list would still consult the results of
    // rows about to be removed.
    ForgetRun();
    m_form.table->setRowCount(0);
}

void BatchPagePiece::ForgetRun()
{
    m_haveRun = false;
}

void BatchPagePiece::ShowRow(int batchRow)
{
    // A negative number means the batch row has no table row to paint.
    const int row = m_rows.TableRow(batchRow);
    if (row < 0)
        return;
    const BatchProgress *progress = m_batch->Progress();
    m_columns.cells.Show(m_form.table, row, progress->View(batchRow));
    const BatchJob &job = progress->Job(batchRow);
    if (m_columns.cells.statusColumn >= 0) {
        // Clearing the tooltip on rows that haven't failed removes the old reason when a row is
        // tried again.
        if (QTableWidgetItem *status = m_form.table->item(row, m_columns.cells.statusColumn))
            status->setToolTip(job.isFailed() ? job.error() : QString());
    }
    // Comes last, so a page's own widgets are set over cells that are already up to date.
    if (m_painted)
        m_painted(row, job);
}

void BatchPagePiece::FitColumns()
{
    QTableWidget *table = m_form.table;
    QHeaderView *header = table->horizontalHeader();
    QHash<int, QString> samples = m_columns.samples;
    // The longest texts these cells take as a rule; longer failure texts
    // elide, and the status cell's tooltip carries the whole reason.
    samples.insert(m_columns.cells.statusColumn, QStringLiteral("超过大小限制"));
    samples.insert(m_columns.cells.sizeColumn, QStringLiteral("99.99 M"));
    samples.insert(m_columns.cells.speedColumn, QStringLiteral("999 KB/S"));
    const QFontMetrics cellFont(table->font());
    const QFontMetrics headerFont(header->font());
    // Room for the cell's margins; a longer text elides, and the column can
    // be widened by hand.
    const int padding = 8;
    for (int column = 0; column < table->columnCount(); ++column) {
        if (column == m_columns.stretch || table->isColumnHidden(column))
            continue;
        const QTableWidgetItem *heading = table->horizontalHeaderItem(column);
        // A heading of 40 pixels with a sample of 62 gives a width of 70, padding included. A
        // column without a sample goes by its heading alone.
        const int wanted = qMax(headerFont.horizontalAdvance(heading ? heading->text() : QString()),
                                cellFont.horizontalAdvance(samples.value(column)));
        table->setColumnWidth(column, wanted + padding);
    }
    if (m_columns.stretch >= 0) {
        header->setSectionResizeMode(m_columns.stretch, QHeaderView::Stretch);
        table->setTextElideMode(Qt::ElideRight);
    }
}

void BatchPagePiece::ClickLink(int row, int column)
{
    if (column != m_columns.view || m_columns.link < 0)
        return;
    const QTableWidgetItem *item = m_form.table->item(row, m_columns.link);
    // A missing cell gives an empty address, which the test below rejects with the message.
    const QUrl url(item ? item->text().trimmed() : QString(), QUrl::StrictMode);
    // The link comes from the service: only web addresses go to the desktop,
    // never a file or another program's scheme.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Prompt::Information(m_form.page, Error, QStringLiteral("链接地址无效"));
        return;
    }
    QDesktopServices::openUrl(url);
}

void BatchPagePiece::ChooseFolder()
{
    const QString folder = BatchFolder::Choose(m_form.page);
    // A cancelled or refused choice comes back empty and keeps the folder shown.
    if (!folder.isEmpty())
        m_form.folder->setText(folder);
}

void BatchPagePiece::OpenFolder()
{
    BatchFolder::Open(m_form.folder->text());
}

QString BatchPagePiece::RowFolder(int tableRow) const
{
    // A folder set by the page for this row wins over the one in the field.
    const QString own = m_rowOf(tableRow).folder;
    return own.isEmpty() ? m_form.folder->text() : own;
}

QString BatchPagePiece::FailedLinks() const
{
    QStringList lines;
    if (!m_haveRun)
        return {};
    const BatchProgress *progress = m_batch->Progress();
    for (int batchRow = 0; batchRow < m_rows.Count() && batchRow < progress->RowCount(); ++batchRow) {
        const int row = m_rows.TableRow(batchRow);
        const BatchJob &job = progress->Job(batchRow);
        // The row number is tested first, because m_rowOf below needs an existing table row.
        if (row < 0 || job.isFinished() || job.isSkipped())
            continue;
        // A stopped row has no error of its own: its state says why.
        const QString reason = job.isFailed() ? job.error() : progress->View(batchRow).status;
        lines << m_rowOf(row).link + QLatin1Char('\t') + reason;
    }
    return lines.join(QLatin1Char('\n'));
}

void BatchPagePiece::RetryRow(int tableRow)
{
    // Checked again here although the menu disables its entry: the menu doesn't block, so a batch
    // may have started or the table shrunk since it opened.
    if (m_batch->IsRunning() || tableRow < 0 || tableRow >= m_form.table->rowCount())
        return;
    StartRows({tableRow});
}

QMenu *BatchPagePiece::ContextMenu(int tableRow)
{
    auto *menu = new QMenu(m_form.table);
    menu->setObjectName(QStringLiteral("batchRowMenu"));
    if (tableRow >= 0) {
        QAction *again = menu->addAction(QStringLiteral("重新下载"), this, [this, tableRow] { RetryRow(tableRow); });
        again->setObjectName(QStringLiteral("retryRow"));
        // Another start would stop the running batch; a row waits for its end.
        again->setEnabled(!m_batch->IsRunning());
        QAction *open = menu->addAction(QStringLiteral("打开所在文件夹"), this, [this, tableRow] { BatchFolder::Open(RowFolder(tableRow)); });
        open->setObjectName(QStringLiteral("openRowFolder"));
    }
    // Collected once when the menu is built; the copy action keeps its own copy of the text, so it
    // and the enabled state agree even if rows change meanwhile.
    const QString failed = FailedLinks();
    QAction *copy = menu->addAction(QStringLiteral("复制失败的链接"), this,
                                    [failed] { QApplication::clipboard()->setText(failed); });
    copy->setObjectName(QStringLiteral("copyFailedLinks"));
    copy->setEnabled(!failed.isEmpty());
    return menu;
}
