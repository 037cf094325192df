#pragma once

// The shared table of whole numbers typed into a form's fields, as a person types them.

#include "../whole_number_cases.h"

#include "app_pages.h"
#include "common_area_controller.h"
#include "form_model.h"

#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace whole_fields {

// Where a case lies in its range's four: below the lowest, the lowest, the highest, above the highest.
enum Place { Below = 0, Lowest = 1, Highest = 2, Above = 3 };

// Types each range's case at `place` into the form's field of its key, where the form has one, and checks the
// field's message: none for a number the server keeps, "Invalid Number" for one it refuses. A text the field does
// not take at all (a minus where only digits may be typed) is refused there too and left out of the cases given
// back, which are those the fields now hold.
inline std::vector<whole_numbers::Case> typeAt(FormModel& form, Place place)
{
    const std::vector<whole_numbers::Case> cases = whole_numbers::boundCases();
    std::vector<whole_numbers::Case> typed;
    for (std::size_t i = static_cast<std::size_t>(place); i < cases.size(); i += 4) {
        const whole_numbers::Case& c = cases[i];
        FormField* field = form.field(QString::fromStdString(c.key));
        if (!field)
            continue;
        const QString text = QString::fromStdString(c.typed);
        field->edit(text);
        if (field->value().toString() != text) {
            EXPECT_FALSE(c.kept) << c.key << " did not take " << c.typed;
            continue;
        }
        EXPECT_EQ(field->errorText(), c.kept ? QString() : QStringLiteral("Invalid Number")) << c.key << " " << c.typed;
        typed.push_back(c);
    }
    return typed;
}

// One past either end typed into the form page's fields of the table (`fields` of them), each refused at its field;
// Save then leaves the page open, and `nothingSent` says that no request went.
inline void refusedPastEitherEnd(
    CommonAreaController& page, std::size_t fields, const std::function<bool()>& nothingSent)
{
    for (const Place place : {Below, Above}) {
        EXPECT_EQ(typeAt(*page.form(), place).size(), fields) << place;
        page.commonButtonClick();
        QTest::qWait(300);
        EXPECT_EQ(Navigator::instance().currentRoute(), QStringLiteral("/common-area")) << place;
        EXPECT_TRUE(nothingSent()) << place;
    }
}

} // namespace whole_fields
