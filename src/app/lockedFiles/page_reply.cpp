/*
 * Reads the paging marks of a list reply, and its "data" and docs text for the strict path.
 * strictEnvelope throws unless the reply is an object, and readUntyped passes the marks found
 * there to readMarks, leaving the records empty. The typed reader in the header ends in readMarks
 * too, so both judge marks alike.
 */
#include "page_reply.h"

#include "basic_api_provider.h"

#include <cstdint>
#include <limits>

using mivora::Json;

namespace page_reply {

std::optional<int> pageNumber(const Json& nextPage)
{
    // Compared at full 64-bit width before narrowing: 2147483648 gives none instead of wrapping,
    // as does 0.
    if (nextPage.is_number_unsigned()) {
        const auto number = nextPage.get<std::uint64_t>();
        if (number >= 1 && number <= std::uint64_t(std::numeric_limits<int>::max()))
            return static_cast<int>(number);
    } else if (nextPage.is_number_integer()) {
        const auto number = nextPage.get<std::int64_t>();
        if (number >= 1 && number <= std::numeric_limits<int>::max())
            return static_cast<int>(number);
    }
    return std::nullopt;
}

void readMarks(const Json& hasNextPage, const Json& nextPage, DecodedPage& page)
{
    page.hasNextPage.reset();
    page.nextPage = pageNumber(nextPage);
    if (hasNextPage.is_boolean())
        page.hasNextPage = hasNextPage.get<bool>();
}

Envelope strictEnvelope(std::string_view replyBytes)
{
    Json reply = mivora::parseReplyText(replyBytes, "reply");
    if (!reply.is_object())
        throw mivora::DecodeError("reply", "<text>", "not an object");
    Envelope out;
    // The docs text is taken first, since the next step moves "data" out of the reply.
    out.docsText = api_utils::replyMemberText(reply, "data", "docs");
    out.data = std::move(reply.at("data"));
    return out;
}

DecodedPage readUntyped(std::string_view replyBytes)
{
    const Envelope envelope = strictEnvelope(replyBytes);
    DecodedPage page;
    const auto more = envelope.data.find("hasNextPage");
    const auto next = envelope.data.find("nextPage");
    readMarks(more == envelope.data.end() ? Json() : *more, next == envelope.data.end() ? Json() : *next, page);
    return page;
}

} // namespace page_reply
