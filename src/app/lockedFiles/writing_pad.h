#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickPaintedItem>
#include <QSize>

class QPainter;

// The strokes of a drawing, with undo and redo, and the drawing as a picture. Coordinates are logical pixels
// from the top left of the pad.
class WritingStrokes {
public:
    using Stroke = QList<QPointF>;

    void begin(QPointF point);
    // Adds to the stroke begun last; nothing when no stroke is open.
    void extend(QPointF point);
    void end();

    // The last stroke goes to the redo list, and back.
    bool undo();
    bool redo();
    // Every stroke goes; nothing to undo or redo afterwards.
    void clear();

    bool isEmpty() const { return strokes_.isEmpty(); }
    bool canUndo() const { return !strokes_.isEmpty(); }
    bool canRedo() const { return !undone_.isEmpty(); }
    const QList<Stroke>& strokes() const { return strokes_; }

    void paint(QPainter& painter, const QColor& ink, qreal width) const;
    // The drawing at its own scale on a white picture of `size`, cut off where the size ends.
    QImage image(QSize size, const QColor& ink, qreal width) const;
    QByteArray png(QSize size, const QColor& ink, qreal width) const;

private:
    QList<Stroke> strokes_;
    QList<Stroke> undone_;
    bool open_ = false;
};

// The white pad drawn on with the mouse or a pen (a pen arrives as mouse input); the page exports the drawing
// as a PNG for its upload.
class WritingPad : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY strokesChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY strokesChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY strokesChanged)
    Q_PROPERTY(int strokeCount READ strokeCount NOTIFY strokesChanged)
    Q_PROPERTY(QColor inkColor READ inkColor WRITE setInkColor NOTIFY inkChanged)
    Q_PROPERTY(qreal inkWidth READ inkWidth WRITE setInkWidth NOTIFY inkChanged)
public:
    explicit WritingPad(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    Q_INVOKABLE void clear();
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    // The drawing as PNG bytes of `width` x `height` pixels on white; empty for a size below one pixel.
    Q_INVOKABLE QByteArray exportPng(int width, int height) const;
    // The size of the uploaded picture: as wide as the window (whole pixels), 450 high on wide layouts and 550
    // otherwise.
    static QSize uploadSize(double windowWidth, bool wide);
    Q_INVOKABLE QSize uploadSizeFor(double windowWidth, bool wide) const { return uploadSize(windowWidth, wide); }

    bool isEmpty() const { return strokes_.isEmpty(); }
    bool canUndo() const { return strokes_.canUndo(); }
    bool canRedo() const { return strokes_.canRedo(); }
    int strokeCount() const { return static_cast<int>(strokes_.strokes().size()); }
    QColor inkColor() const { return inkColor_; }
    void setInkColor(const QColor& color);
    qreal inkWidth() const { return inkWidth_; }
    void setInkWidth(qreal width);
    const WritingStrokes& strokes() const { return strokes_; }

signals:
    void strokesChanged();
    void inkChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;

private:
    QPointF inside(QPointF point) const;

    WritingStrokes strokes_;
    QColor inkColor_ = Qt::black;
    qreal inkWidth_ = 3;
    bool drawing_ = false;
};
