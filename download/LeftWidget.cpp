#include "LeftWidget.h"

LeftWidget::LeftWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LeftWidget"));
}

void LeftWidget::AddVideoUrlSlots()
{
}
