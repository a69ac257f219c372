/*
 * Supplies the page addresses of a catalogue crawl, built from its own copy of the form.
 */
#include "AddVideoTableThread.h"

AddVideoTableThread::AddVideoTableThread(const CatalogueQuery::Form &form, QObject *parent)
    : CatalogueTableThread(form.wanted, parent)
    , m_form(form)
{
}

QString AddVideoTableThread::PageUrl(int page) const
{
    return CatalogueQuery::PageUrl(m_form, page);
}
