/*
 * Outlines a selection as an overlay widget of its own. setSelection makes the widget's geometry
 * the rectangle, and paint draws a white line under black dashes along the edge.
 */
#include "controls/selection_shape.h"

#include <QPainter>

namespace korvane::controls {

SelectionShape::SelectionShape(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

void SelectionShape::setSelection(const QRect &rect)
{
    m_rect = rect;
    // An empty rectangle still shows as a dot or a line.
    setGeometry(QRect(rect.topLeft(), rect.size().expandedTo(QSize(1, 1))));
    update();
}

void SelectionShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A stroked rectangle covers its size plus the pen, so one pixel is taken off each side to
    // keep the outline inside the widget.
    const QRect outline(0, 0, width() - 1, height() - 1);
    painter.setPen(QPen(Qt::white, 0));
    painter.drawRect(outline);
    painter.setPen(QPen(Qt::black, 0, Qt::DashLine));
    painter.drawRect(outline);
}

} // namespace korvane::controls
