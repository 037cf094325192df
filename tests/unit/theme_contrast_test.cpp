// Contrast of every text role against what it is drawn on, and of focus rings against the unfocused look,
// computed from the theme's colour table in both modes.

#include "theme_colors.h"

#include <QColor>
#include <QMetaProperty>
#include <QString>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

// Relative luminance of an sRGB colour.
double luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A role of the table read through its property, as QML reads it; "white" and "black" are fixed inks.
std::optional<QColor> role(const ThemeColors& colours, const char* name)
{
    if (std::string(name) == "white")
        return QColor(Qt::white);
    if (std::string(name) == "black")
        return QColor(Qt::black);
    const QMetaObject* meta = colours.metaObject();
    const int index = meta->indexOfProperty(name);
    if (index < 0)
        return std::nullopt;
    return meta->property(index).read(&colours).value<QColor>();
}

struct Pair {
    const char* ink;
    const char* ground;
    const char* where;
};

// Texts and icons with the ground they are drawn on.
const std::vector<Pair> textPairs{
    {"onBackground", "background", "page text"},
    {"onSurface", "surface", "card and drawer text"},
    {"onSurfaceVariant", "background", "captions, placeholders, field labels"},
    {"onSurfaceVariant", "surface", "captions on cards, the drawers' empty view"},
    {"onSurfaceVariant", "surfaceVariant", "account page footer, current drop-down row"},
    {"primary", "background", "flat buttons, headings"},
    {"primary", "surface", "flat buttons on cards and dialogs"},
    {"primary", "surfaceVariant", "footer buttons"},
    {"onPrimary", "primary", "form page title and back arrow, floating buttons"},
    {"onPrimaryContainer", "primaryContainer", "pressed floating button"},
    {"onSecondary", "secondary", "selected list tab"},
    {"secondaryContainer", "secondary", "list tabs, progress button label"},
    {"onSecondaryContainer", "secondaryContainer", "chosen chip"},
    {"onTertiary", "tertiary", "side menu entry"},
    {"error", "background", "field messages"},
    {"error", "surface", "field messages on cards, destructive dialog action"},
    {"onErrorContainer", "errorContainer", "error container"},
    {"onInverseSurface", "inverseSurface", "snack bar"},
    {"white", "danger", "error banner text"},
    {"notice", "danger", "error banner action"},
    {"black", "warning", "warning banner"},
    {"onNotice", "notice", "notice banner action"},
    {"black", "notice", "notice banner text"},
    {"white", "success", "progress button success"},
    {"inkOnLight", "dangerSoft", "progress button failure"},
    {"white", "info", "full day badge"},
    {"white", "danger", "day off badge"},
    {"white", "danger", "bill discount chip"},
    {"black", "warning", "half day badge"},
};

// A focus ring against the ground that shows where it is drawn when the control has no focus.
const std::vector<Pair> focusPairs{
    {"focusRing", "background", "ring around controls on a page"},
    {"focusRing", "surface", "ring around controls on cards, drawers and dialogs"},
    {"focusRing", "surfaceVariant", "ring around footer buttons"},
    {"onSecondary", "secondary", "ring inside list tabs"},
    {"onPrimary", "primary", "ring inside the form page's bar buttons"},
    {"onTertiary", "tertiary", "ring inside the selected list tab"},
    {"onSecondaryContainer", "secondaryContainer", "ring around the app bar and side menu footer buttons"},
};

struct Case {
    bool dark;
    const std::vector<Pair>* pairs;
    double minimum;
};

class ThemeContrastTest : public ::testing::TestWithParam<Case> { };

TEST_P(ThemeContrastTest, EveryPairMeetsItsMinimum)
{
    const Case& c = GetParam();
    ThemeColors colours;
    colours.setDark(c.dark);
    for (const Pair& pair : *c.pairs) {
        const auto ink = role(colours, pair.ink);
        const auto ground = role(colours, pair.ground);
        ASSERT_TRUE(ink && ground) << pair.ink << " on " << pair.ground << ": no such role";
        const double ratio = contrast(*ink, *ground);
        EXPECT_GE(ratio, c.minimum) << (c.dark ? "dark: " : "light: ") << pair.ink << " on " << pair.ground << " ("
                                    << pair.where << ") is " << ratio << ":1";
    }
}

INSTANTIATE_TEST_SUITE_P(BothModes, ThemeContrastTest,
    ::testing::Values(Case{false, &textPairs, 4.5}, Case{true, &textPairs, 4.5}, Case{false, &focusPairs, 3.0},
        Case{true, &focusPairs, 3.0}),
    [](const ::testing::TestParamInfo<Case>& info) {
        return std::string(info.param.dark ? "Dark" : "Light") + (info.param.pairs == &textPairs ? "Text" : "Focus");
    });

TEST(ThemeContrast, RatioOfKnownColours)
{
    EXPECT_NEAR(contrast(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrast(Qt::white, Qt::white), 1.0, 1e-9);
    // A pair that fails: the mid grey of the old disabled text on white.
    EXPECT_LT(contrast(QColor(0x9E9E9E), Qt::white), 3.0);
}

} // namespace
