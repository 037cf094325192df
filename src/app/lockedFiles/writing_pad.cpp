/*
 * Records pointer movement as strokes and renders them on screen and as a PNG. WritingPad turns a
 * press, the moves and the release into begin, extend and end on its WritingStrokes, which keeps
 * drawn and undone strokes in two lists. The item and the exported picture go through the same
 * WritingStrokes::paint, so they share curves, ink and width.
 */
#include "writing_pad.h"

#include <QBuffer>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

void WritingStrokes::begin(QPointF point)
{
    strokes_.append(Stroke{point});
    // A new stroke ends the redo history, since the undone strokes belong to a drawing that has
    // changed.
    undone_.clear();
    open_ = true;
}

void WritingStrokes::extend(QPointF point)
{
    // A repeated position adds no point, so a click without movement stays a one-point stroke.
    if (!open_ || strokes_.isEmpty() || strokes_.last().last() == point)
        return;
    strokes_.last().append(point);
}

void WritingStrokes::end()
{
    open_ = false;
}

bool WritingStrokes::undo()
{
    if (strokes_.isEmpty())
        return false;
    undone_.append(strokes_.takeLast());
    // Without this, a later move would extend the stroke before the undone one, which is now the
    // last.
    open_ = false;
    return true;
}

bool WritingStrokes::redo()
{
    if (undone_.isEmpty())
        return false;
    strokes_.append(undone_.takeLast());
    open_ = false;
    return true;
}

void WritingStrokes::clear()
{
    strokes_.clear();
    undone_.clear();
    open_ = false;
}

void WritingStrokes::paint(QPainter& painter, const QColor& ink, qreal width) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    for (const Stroke& stroke : strokes_) {
        // A single point has no segment to draw; the round cap makes it a dot as wide as the ink.
        if (stroke.size() == 1) {
            painter.drawPoint(stroke.first());
            continue;
        }
        // Curves through the midpoints between samples, so a quick stroke is not a row of corners.
        QPainterPath path(stroke.first());
        // Samples (0,0), (10,0), (10,10) give a curve to (10,5) with control point (10,0), then a
        // line to (10,10). Two samples skip the loop and give a straight line.
        for (qsizetype i = 1; i + 1 < stroke.size(); ++i)
            path.quadTo(stroke[i], (stroke[i] + stroke[i + 1]) / 2);
        path.lineTo(stroke.last());
        painter.drawPath(path);
    }
    painter.restore();
}

QImage WritingStrokes::image(QSize size, const QColor& ink, qreal width) const
{
    QImage out(size, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels, so the fill must come before painting.
    out.fill(Qt::white);
    QPainter painter(&out);
    paint(painter, ink, width);
    return out;
}

QByteArray WritingStrokes::png(QSize size, const QColor& ink, qreal width) const
{
    if (size.width() < 1 || size.height() < 1)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image(size, ink, width).save(&buffer, "PNG");
    return bytes;
}

WritingPad::WritingPad(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setFillColor(Qt::white);
    setAntialiasing(true);
}

void WritingPad::paint(QPainter* painter)
{
    strokes_.paint(*painter, inkColor_, inkWidth_);
}

void WritingPad::clear()
{
    // A pad whose strokes were all undone looks blank but can still redo, so it is cleared too.
    if (strokes_.isEmpty() && !strokes_.canRedo())
        return;
    strokes_.clear();
    update();
    emit strokesChanged();
}

void WritingPad::undo()
{
    if (strokes_.undo()) {
        // An undo in the middle of a drag stops it: further moves are ignored until the next
        // press.
        drawing_ = false;
        update();
        emit strokesChanged();
    }
}

void WritingPad::redo()
{
    if (strokes_.redo()) {
        drawing_ = false;
        update();
        emit strokesChanged();
    }
}

QByteArray WritingPad::exportPng(int width, int height) const
{
    return strokes_.png(QSize(width, height), inkColor_, inkWidth_);
}

QSize WritingPad::uploadSize(double windowWidth, bool wide)
{
    // A width of 1280.7 gives 1280; a negative one gives 0, for which png returns no bytes.
    return QSize(static_cast<int>(std::max(0.0, std::floor(windowWidth))), wide ? 450 : 550);
}

void WritingPad::setInkColor(const QColor& color)
{
    if (color == inkColor_)
        return;
    inkColor_ = color;
    update();
    emit inkChanged();
}

void WritingPad::setInkWidth(qreal width)
{
    if (qFuzzyCompare(width, inkWidth_) || width <= 0)
        return;
    inkWidth_ = width;
    update();
    emit inkChanged();
}

QPointF WritingPad::inside(QPointF point) const
{
    // A drag past the edge is drawn along it. The inner max keeps the upper bound from falling
    // below the lower one, which std::clamp requires.
    return QPointF(
        std::clamp(point.x(), 0.0, std::max(0.0, width())), std::clamp(point.y(), 0.0, std::max(0.0, height())));
}

void WritingPad::mousePressEvent(QMouseEvent* event)
{
    // A drag on the pad draws; the page around it must not take it for a scroll.
    setKeepMouseGrab(true);
    drawing_ = true;
    strokes_.begin(inside(event->position()));
    event->accept();
    update();
    emit strokesChanged();
}

void WritingPad::mouseMoveEvent(QMouseEvent* event)
{
    if (!drawing_)
        return;
    strokes_.extend(inside(event->position()));
    event->accept();
    update();
}

void WritingPad::mouseReleaseEvent(QMouseEvent* event)
{
    // The release may lie beyond the last move, so its point is added before the stroke closes.
    if (drawing_)
        strokes_.extend(inside(event->position()));
    drawing_ = false;
    strokes_.end();
    setKeepMouseGrab(false);
    event->accept();
    update();
}

// Closes a stroke whose release does not arrive here because the grab was lost; the points drawn
// so far stay.
void WritingPad::mouseUngrabEvent()
{
    drawing_ = false;
    strokes_.end();
    setKeepMouseGrab(false);
}
