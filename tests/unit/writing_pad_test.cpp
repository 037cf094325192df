// The writing pad's strokes: undo, redo and clear, and the size of the uploaded picture.

#include "writing_pad.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

// Draws one finished stroke of three points: from {0, 0} to {10, 0} it passes through {5, 0}.
// Without end() the stroke would stay open.
void stroke(WritingStrokes& strokes, QPointF from, QPointF to)
{
    strokes.begin(from);
    strokes.extend((from + to) / 2);
    strokes.extend(to);
    strokes.end();
}

} // namespace

TEST(WritingStrokes, UndoRedoAndClearActOnWholeStrokes)
{
    WritingStrokes strokes;
    EXPECT_TRUE(strokes.isEmpty());
    // With nothing to undo or redo, both calls return false and change nothing.
    EXPECT_FALSE(strokes.undo());
    EXPECT_FALSE(strokes.redo());

    stroke(strokes, {0, 0}, {10, 0});
    stroke(strokes, {0, 10}, {10, 10});
    stroke(strokes, {0, 20}, {10, 20});
    ASSERT_EQ(strokes.strokes().size(), 3);
    EXPECT_EQ(strokes.strokes()[1].size(), 3);

    // Undo removes the stroke at {0, 20} first and the one at {0, 10} second, so one redo has to
    // return the latter.
    EXPECT_TRUE(strokes.undo());
    EXPECT_TRUE(strokes.undo());
    ASSERT_EQ(strokes.strokes().size(), 1);
    EXPECT_TRUE(strokes.canRedo());
    EXPECT_TRUE(strokes.redo());
    ASSERT_EQ(strokes.strokes().size(), 2);
    EXPECT_EQ(strokes.strokes()[1].first(), QPointF(0, 10)) << "the most recently undone stroke comes back first";

    // A new stroke forgets what was undone.
    stroke(strokes, {5, 5}, {6, 6});
    EXPECT_FALSE(strokes.canRedo());
    EXPECT_FALSE(strokes.redo());
    EXPECT_EQ(strokes.strokes().size(), 3);

    // Points after an undo do not reach a stroke that is no longer open.
    strokes.begin({1, 1});
    // The undo comes while the stroke from {1, 1} is still open. It takes the count from four back
    // to three, and the point that follows must not start a new stroke.
    strokes.undo();
    strokes.extend({2, 2});
    EXPECT_EQ(strokes.strokes().size(), 3);

    // Clearing also drops the stroke undone just above, so neither undo nor redo has anything
    // left.
    strokes.clear();
    EXPECT_TRUE(strokes.isEmpty());
    EXPECT_FALSE(strokes.canUndo());
    EXPECT_FALSE(strokes.canRedo());
}

TEST(WritingStrokes, APictureOfNoSizeIsNoPicture)
{
    WritingStrokes strokes;
    stroke(strokes, {0, 0}, {10, 10});
    // A stroke exists, so the empty result comes from the size alone; one side of zero or less is
    // enough.
    EXPECT_TRUE(strokes.png(QSize(0, 450), Qt::black, 3).isEmpty());
    EXPECT_TRUE(strokes.png(QSize(300, -1), Qt::black, 3).isEmpty());
    const QImage picture = QImage::fromData(strokes.png(QSize(30, 20), Qt::black, 3), "PNG");
    EXPECT_EQ(picture.size(), QSize(30, 20));
}

TEST(WritingPad, UploadedPictureIsAsWideAsTheWindow)
{
    struct Case {
        double windowWidth;
        bool wide;
        QSize expected;
    };
    // The width is cut down to a whole number, not rounded: 959.9 gives 959. The height follows
    // the flag alone, 450 when wide and 550 otherwise, even at width 0.
    const Case cases[] = {
        {1280, true, {1280, 450}},
        {1366.75, true, {1366, 450}},
        {800, false, {800, 550}},
        {959.9, false, {959, 550}},
        {0, false, {0, 550}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowWidth);
        EXPECT_EQ(WritingPad::uploadSize(c.windowWidth, c.wide), c.expected);
    }
}
