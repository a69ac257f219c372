#pragma once

#include "CatalogueQuery.h"
#include "CatalogueTableThread.h"

// The catalogue search page's crawl: the video catalogue query of the form,
// page by page.
class AddVideoTableThread : public CatalogueTableThread
{
    Q_OBJECT
public:
    AddVideoTableThread(const CatalogueQuery::Form &form, QObject *parent = nullptr);

protected:
    QString PageUrl(int page) const override;

private:
    const CatalogueQuery::Form m_form;
};
