#pragma once

// Reads contrast off a drawn window: every shown text against the colour actually behind it in the grabbed
// frame, and every shown focus ring against what lies around it.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace contrast {

// The window as drawn once it has stopped changing: a theme change reaches the frame after a few passes of the
// event loop, later on a busy machine, and a frame read half-way pairs new inks with old grounds. Two grabs 50 ms
// apart that differ in under one pixel in a thousand count as still (a caret may blink); at most 3 s.
inline QImage settledFrame(QQuickWindow& window)
{
    QImage last = window.grabWindow().convertToFormat(QImage::Format_RGB32);
    for (int tries = 0; tries < 60; ++tries) {
        QTest::qWait(50);
        QImage next = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        if (next.size() == last.size()) {
            qsizetype changed = 0;
            for (int y = 0; y < next.height(); ++y) {
                const auto* a = reinterpret_cast<const QRgb*>(next.constScanLine(y));
                const auto* b = reinterpret_cast<const QRgb*>(last.constScanLine(y));
                for (int x = 0; x < next.width(); ++x)
                    changed += a[x] != b[x];
            }
            if (changed * 1000 < qsizetype(next.width()) * next.height())
                return next;
        }
        last = std::move(next);
    }
    return last;
}

// Relative luminance of an sRGB colour.
inline double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

inline double ratio(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `ink` with its alpha and `opacity` laid over the opaque `ground`.
inline QColor over(const QColor& ink, double opacity, const QColor& ground)
{
    const double a = std::clamp(ink.alphaF() * opacity, 0.0, 1.0);
    return QColor::fromRgbF(float(ink.redF() * a + ground.redF() * (1 - a)),
        float(ink.greenF() * a + ground.greenF() * (1 - a)), float(ink.blueF() * a + ground.blueF() * (1 - a)));
}

// The colour counted most often.
inline QColor mostFrequent(const QHash<QRgb, int>& counts)
{
    QRgb best = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            best = it.key();
        }
    }
    return QColor(best);
}

// The most frequent colour of the frame's pixels in `area` (scene pixels); none for an empty area.
inline std::optional<QColor> commonColour(const QImage& frame, const QRect& area)
{
    const QRect inside = area.intersected(frame.rect());
    if (inside.isEmpty())
        return std::nullopt;
    QHash<QRgb, int> counts;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[line[x] | 0xFF000000u];
    }
    return mostFrequent(counts);
}

// The colour a text or icon stands on: the most frequent colour of the two-pixel band just around `area` (glyphs
// of an icon may fill most of their own box), or of the area itself where that band is off the frame.
inline std::optional<QColor> groundAround(const QImage& frame, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect outer = area.adjusted(-2, -2, 2, 2);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        if (y < 0 || y >= frame.height())
            continue;
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = outer.left(); x <= outer.right(); ++x) {
            if (x < 0 || x >= frame.width() || area.contains(x, y))
                continue;
            ++counts[line[x] | 0xFF000000u];
        }
    }
    if (counts.isEmpty())
        return commonColour(frame, area);
    return mostFrequent(counts);
}

// The frame's pixel in `area` with the least contrast against `colour`, or with the most when `most`.
inline std::optional<QColor> pixelByContrast(const QImage& frame, const QRect& area, const QColor& colour, bool most)
{
    const QRect inside = area.intersected(frame.rect());
    if (inside.isEmpty())
        return std::nullopt;
    QColor best;
    double bestRatio = most ? 0 : 1e9;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(line[x] | 0xFF000000u);
            const double r = ratio(pixel, colour);
            if (most ? r > bestRatio : r < bestRatio) {
                bestRatio = r;
                best = pixel;
            }
        }
    }
    return best;
}

// The frame's pixel in `area` nearest to `ink` (least contrast against it).
inline std::optional<QColor> nearestColour(const QImage& frame, const QRect& area, const QColor& ink)
{
    return pixelByContrast(frame, area, ink, false);
}

// The frame's pixel in `area` farthest from `ground` (most contrast against it): a text's or icon's ink as drawn.
inline std::optional<QColor> farthestColour(const QImage& frame, const QRect& area, const QColor& ground)
{
    return pixelByContrast(frame, area, ground, true);
}

// One pair that falls short.
struct Finding {
    QString what;
    QColor ink;
    QColor ground;
    double ratio = 0;
    double minimum = 0;

    QString text() const
    {
        return QStringLiteral("%1: %2 on %3 is %4:1, needs %5:1")
            .arg(what, ink.name(), ground.name())
            .arg(ratio, 0, 'f', 2)
            .arg(minimum, 0, 'f', 1);
    }
};

// Where an item is on screen: its rectangle in the scene, cut by every clipping ancestor and the window, and
// its opacity with its ancestors'. None when hidden, transparent or off screen.
struct Placement {
    QRectF rect;
    double opacity = 1;
};

inline std::optional<Placement> placement(QQuickItem* item, const QRectF& local)
{
    if (!item->isVisible())
        return std::nullopt;
    Placement out{item->mapRectToScene(local), 1};
    for (QQuickItem* up = item; up; up = up->parentItem()) {
        out.opacity *= up->opacity();
        if (up != item && up->clip())
            out.rect &= up->mapRectToScene(up->clipRect());
    }
    if (item->window())
        out.rect &= QRectF(QPointF(0, 0), item->window()->size());
    if (out.opacity < 0.05 || out.rect.width() < 2 || out.rect.height() < 2)
        return std::nullopt;
    return out;
}

// A text is large from 24 px, or from 18.66 px when bold; glyphs of an icon font are graphics. Both need 3:1.
inline bool needsLess(const QQuickItem* item, const QString& text)
{
    const QFont font = item->property("font").value<QFont>();
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 4.0 / 3.0;
    if (pixels >= 24 || (font.weight() >= QFont::DemiBold && pixels >= 18.66))
        return true;
    if (font.family().contains(QLatin1String("Icon"), Qt::CaseInsensitive)
        || font.family().contains(QLatin1String("Fontisto"), Qt::CaseInsensitive))
        return true;
    return std::all_of(
        text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= 0xE000 && c.unicode() <= 0xF8FF; });
}

// A short name for the item in a finding: its own or its nearest named ancestor's, and its text.
inline QString describe(const QQuickItem* item, const QString& text)
{
    QString name;
    for (const QQuickItem* up = item; up && name.isEmpty(); up = up->parentItem())
        name = up->objectName();
    QString shown = text.simplified();
    if (shown.size() > 40)
        shown = shown.left(37) + QStringLiteral("...");
    if (std::all_of(shown.cbegin(), shown.cend(), [](QChar c) { return c.unicode() >= 0xE000; }))
        shown = QStringLiteral("icon U+%1").arg(shown.isEmpty() ? 0 : shown.at(0).unicode(), 4, 16, QLatin1Char('0'));
    return QStringLiteral("%1 \"%2\"")
        .arg(name.isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : name, shown);
}

// A text the frame shows where the item is: some pixel there is close to its ink. A text covered by another
// item, a popup or a dimming layer is not drawn as its colour says and is left to what covers it.
inline bool drawnAsDeclared(const QImage& frame, const QRect& area, const QColor& ink)
{
    const auto nearest = nearestColour(frame, area, ink);
    return nearest && ratio(*nearest, ink) < 1.6;
}

inline bool isTextItem(const QQuickItem* item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// Every shown text under `root` in `frame`, with what falls short added to `findings`; the number of texts read.
// A text reaching under one of `covers` (in the scene: a floating button over a list's rows) is left to it.
inline int readTexts(QQuickItem* root, const QImage& frame, QList<Finding>& findings, const QList<QRectF>& covers = {})
{
    int read = 0;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (!item->isVisible())
            return;
        if (isTextItem(item)) {
            const QString text = item->property("text").toString();
            const auto where = placement(item, item->boundingRect());
            const QColor declared = item->property("color").value<QColor>();
            const bool covered = where && std::any_of(covers.cbegin(), covers.cend(), [&where](const QRectF& cover) {
                return cover.intersects(where->rect);
            });
            if (!text.trimmed().isEmpty() && where && !covered && declared.alphaF() > 0.05) {
                const QRect area = where->rect.toAlignedRect();
                // The colour most common under the text, unless that is the ink itself (an icon's glyph may fill
                // most of its box): then the colour around it.
                auto ground = commonColour(frame, area);
                if (ground && ratio(*ground, over(declared, where->opacity, *ground)) < 1.1)
                    ground = groundAround(frame, area);
                if (ground) {
                    const QColor ink = over(declared, where->opacity, *ground);
                    if (drawnAsDeclared(frame, area, ink)) {
                        ++read;
                        const double minimum = needsLess(item, text) ? 3.0 : 4.5;
                        const double r = ratio(ink, *ground);
                        if (r < minimum)
                            findings.append({describe(item, text), ink, *ground, r, minimum});
                    }
                }
            }
        }
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(root);
    return read;
}

// The ring shown around (or inside) the control with the keyboard focus: a visible item named "focusRing" among
// the focused item's children or those of its nearest ancestors.
inline QQuickItem* ringOf(QQuickItem* focused)
{
    int depth = 0;
    for (QQuickItem* up = focused; up && depth < 4; up = up->parentItem(), ++depth) {
        for (QQuickItem* child : up->childItems()) {
            if (child->objectName() == QLatin1String("focusRing") && child->isVisible())
                return child;
        }
    }
    return nullptr;
}

// A ring against the colour its own pixels have without it (`bare`: the frame drawn with the ring hidden, `drawn`:
// with it), that is against what lies under it where it shows; it must reach 3:1. A ring that changes no pixel
// is covered by another item (or drawn in the colour under it, which the theme's pairs rule out) and is not read.
// Empty when it reaches 3:1.
inline std::optional<Finding> readRing(QQuickItem* ring, const QImage& bare, const QImage& drawn, const QString& what)
{
    const auto where = placement(ring, ring->boundingRect());
    auto* border = ring->property("border").value<QObject*>();
    if (!where || !border)
        return std::nullopt;
    const QColor declared = border->property("color").value<QColor>();
    const QRect box = where->rect.toAlignedRect().intersected(bare.rect()).intersected(drawn.rect());
    QHash<QRgb, int> under;
    for (int y = box.top(); y <= box.bottom(); ++y) {
        const auto* before = reinterpret_cast<const QRgb*>(bare.constScanLine(y));
        const auto* after = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb a = before[x];
            const QRgb b = after[x];
            if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24)
                ++under[a | 0xFF000000u];
        }
    }
    if (under.isEmpty())
        return std::nullopt;
    QRgb most = 0;
    int count = -1;
    for (auto it = under.cbegin(); it != under.cend(); ++it) {
        if (it.value() > count) {
            count = it.value();
            most = it.key();
        }
    }
    const QColor ground(most);
    const QColor ink = over(declared, where->opacity, ground);
    const double r = ratio(ink, ground);
    if (r >= 3.0)
        return std::nullopt;
    return Finding{what, ink, ground, r, 3.0};
}

} // namespace contrast
