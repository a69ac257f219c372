/*
 * Supplies the page addresses of an export crawl, passing the stored query's path through
 * ServiceConfig::apiUrl.
 */
#include "AddExportTableThread.h"

#include "ServiceConfig.h"

AddExportTableThread::AddExportTableThread(const ExportQuery &query, QObject *parent)
    : CatalogueTableThread(query.wanted, parent)
    , m_query(query)
{
}

QString AddExportTableThread::PageUrl(int page) const
{
    return ServiceConfig::apiUrl(m_query.PagePath(page));
}
