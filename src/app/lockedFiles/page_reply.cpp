#include "page_reply.h"

#include "basic_api_provider.h"

using mivora::Json;

namespace page_reply {

void readMarks(const Json& hasNextPage, const Json& nextPage, DecodedPage& page)
{
    page.hasNextPage.reset();
    page.nextPage.reset();
    if (hasNextPage.is_boolean())
        page.hasNextPage = hasNextPage.get<bool>();
    if (nextPage.is_number_integer())
        page.nextPage = nextPage.get<int>();
}

Envelope strictEnvelope(std::string_view replyBytes)
{
    Json reply = mivora::parseReplyText(replyBytes, "reply");
    if (!reply.is_object())
        throw mivora::DecodeError("reply", "<text>", "not an object");
    Envelope out;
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
