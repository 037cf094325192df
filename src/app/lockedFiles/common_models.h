#pragma once

#include "date_time.h"
#include "date_time_handler.h"
#include "member_media.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <tuple>
#include <vector>

// Small records that several screens pass around.
namespace common_models {

// A glyph of an icon font ("MaterialIcons", "FontAwesome5_Solid", ...) by code point, or a material icon by name.
struct IconGlyph {
    QString family;
    char32_t codePoint = 0;
    QString materialName;

    friend bool operator==(const IconGlyph&, const IconGlyph&) = default;
};

// One entry of the dashboard's screen table.
struct ConnectedScreen {
    QString displayArea; // "Top", "Side" or "Sub"
    bool isEnabled = true;
    QString id; // key of the access level's page controls
    QString title;
    QUrl view; // the page component shown in the dashboard's body
    std::function<void()> onRefresh; // run when an opened entry is chosen again
    IconGlyph icon;
    std::vector<ConnectedScreen> subScreens;
    bool wasOpened = false;
};

// An entry of a searchable drop-down of records.
struct SearchableDropDown {
    QString id; // the record's "_id"
    QString searchValue; // see common_utils::makeSearchValue
    QString mainValue;
    QString subText; // empty for none

    friend bool operator==(const SearchableDropDown&, const SearchableDropDown&) = default;
};

// A value and label pair of a choice list.
struct SearchDropOptions {
    QString value;
    QString label;

    friend bool operator==(const SearchDropOptions&, const SearchDropOptions&) = default;
};

// An option tile of a detail page.
struct DetailPageOption {
    IconGlyph icon;
    QColor color;
    QString title;
    std::function<void()> action;
};

// The media of one day.
struct MediaCombo {
    mivora::DateTime mediaDate;
    std::vector<mivora::MemberMedia> mediaList;
};

// Groups media by the calendar day of their "mediaDate" (`date_time_handler::calendarDayOf`), in the order the
// days first appear. Each group takes its first medium's "mediaDate" and keeps its media in their order.
inline std::vector<MediaCombo> groupMediaByDay(const std::vector<mivora::MemberMedia>& media)
{
    std::vector<MediaCombo> groups;
    std::map<std::tuple<int, int, int>, std::size_t> groupOfDay;
    for (const auto& medium : media) {
        const QDate day = date_time_handler::calendarDayOf(medium.mediaDate);
        const auto [it, opened] = groupOfDay.try_emplace({day.year(), day.month(), day.day()}, groups.size());
        if (opened)
            groups.push_back({medium.mediaDate, {}});
        groups[it->second].mediaList.push_back(medium);
    }
    return groups;
}

} // namespace common_models
