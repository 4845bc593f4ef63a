#pragma once

#include "controls/twips.h"

#include <QLatin1String>
#include <QList>
#include <QRect>
#include <QWidget>

namespace korvane::controls {

// Gives a control its designed name, also as its Qt object name, and its
// designed place in its parent, given in twips.
template <typename W> W *place(W *control, const char *name, QRect twips)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(twipsRect(twips.x(), twips.y(), twips.width(), twips.height()));
    return control;
}

// The tab key visits the controls in this order.
inline void chainTabOrder(const QList<QWidget *> &order)
{
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

} // namespace korvane::controls
