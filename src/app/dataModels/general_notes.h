/*
 * Maps a clinic note to and from JSON through one key table, from which the record base derives
 * decoding, encoding and the QML view.
 */
#pragma once

#include "record_coding.h"

namespace mivora {

// A free note of the clinic (server model "GeneralNote").
struct GeneralNotes : Record<GeneralNotes, "GeneralNotes"> {
    Text id;
    Text noteTitle;
    Text noteBody;
    std::int64_t status = 0;
    DateTime createdAt;
    DateTime updatedAt;

    // A member left out of this table would keep its default after decoding and be absent from the
    // JSON written back.
    static constexpr auto fields = std::tuple{
        field("_id", &GeneralNotes::id),
        field("noteTitle", &GeneralNotes::noteTitle),
        field("noteBody", &GeneralNotes::noteBody),
        field("status", &GeneralNotes::status),
        field("createdAt", &GeneralNotes::createdAt),
        field("updatedAt", &GeneralNotes::updatedAt),
    };

    friend bool operator==(const GeneralNotes&, const GeneralNotes&) = default;
};

namespace general_notes {
inline std::vector<GeneralNotes> generalNotesFromJson(std::string_view text)
{
    return decodeList<GeneralNotes>(text);
}
} // namespace general_notes

} // namespace mivora
