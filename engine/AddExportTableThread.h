#pragma once

#include "CatalogueTableThread.h"
#include "ExportQuery.h"

// Query thread of the export page: the catalogue's export query of the
// form, page by page.
class AddExportTableThread : public CatalogueTableThread
{
    Q_OBJECT
public:
    AddExportTableThread(const ExportQuery &query, QObject *parent = nullptr);

protected:
    QString PageUrl(int page) const override;

private:
    const ExportQuery m_query;
};
