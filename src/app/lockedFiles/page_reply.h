#pragma once

#include "record_coding.h"

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One page of a list reply, {"data": {"docs": [...], "hasNextPage": ..., "nextPage": ...}, ...}, read whole
// from the reply's bytes (off the window's thread) and handed to the rows as it is.
struct DecodedPage {
    std::any records; // std::vector<R> of the rows' record type; empty for rows of no type
    // "hasNextPage" when it is true or false; a page without it is read but not added.
    std::optional<bool> hasNextPage;
    // "nextPage" when it is an integer.
    std::optional<int> nextPage;
};

// Reads one page from the bytes of a whole reply; a reply that is no page throws `mivora::DecodeError`. It holds
// nothing of the rows it reads for, so it runs on any thread.
using PageReader = std::function<DecodedPage(std::string_view replyBytes)>;

namespace page_reply {

// A list's own step after a page is decoded (its order, a filter); none for most lists.
template <class R> using Arrange = void (*)(std::vector<R>&);

// A "nextPage" value as a page number: a whole number from 1 that fits an int, else none.
std::optional<int> pageNumber(const mivora::Json& nextPage);

// The page's marks from its "data" values ("hasNextPage", "nextPage"; null when absent).
void readMarks(const mivora::Json& hasNextPage, const mivora::Json& nextPage, DecodedPage& page);

// The strict coder's reading of the reply: its "data"."docs" as text, and its "data". Throws DecodeError.
struct Envelope {
    std::string docsText;
    mivora::Json data;
};
Envelope strictEnvelope(std::string_view replyBytes);

// A page of records `R`, read in one pass by the fast reader, or by the strict coder when the fast reader
// leaves the text to it (whose verdict and error then stand), then arranged by `arrange` when given.
template <mivora::RecordType R> DecodedPage read(std::string_view replyBytes, Arrange<R> arrange = nullptr)
{
    using namespace mivora::reader;
    std::vector<R> docs;
    mivora::Json hasNextPage;
    mivora::Json nextPage;
    bool seenData = false;
    bool seenDocs = false;
    const bool fast = readDocument(replyBytes, [&](Value& root) {
        return readObject(root, 1, [&](std::string_view key, Value& value) {
            if (key != "data")
                return skip(value, 2);
            // Of a repeated key the last stands, as in the strict coder's parse.
            seenData = true;
            seenDocs = false;
            docs.clear();
            hasNextPage = nullptr;
            nextPage = nullptr;
            return readObject(value, 2, [&](std::string_view inner, Value& member) {
                if (inner == "docs") {
                    seenDocs = true;
                    return Read<std::vector<R>>::read(member, docs, 3);
                }
                if (inner == "hasNextPage")
                    return readJson(member, 3, hasNextPage);
                if (inner == "nextPage")
                    return readJson(member, 3, nextPage);
                return skip(member, 3);
            });
        });
    });
    DecodedPage page;
    if (fast && seenData && seenDocs) {
        if (arrange)
            arrange(docs);
        page.records = std::move(docs);
        readMarks(hasNextPage, nextPage, page);
        return page;
    }
    Envelope envelope = strictEnvelope(replyBytes);
    docs = mivora::decodeListStrict<R>(envelope.docsText);
    if (arrange)
        arrange(docs);
    page.records = std::move(docs);
    const auto more = envelope.data.find("hasNextPage");
    const auto next = envelope.data.find("nextPage");
    readMarks(more == envelope.data.end() ? mivora::Json() : *more,
        next == envelope.data.end() ? mivora::Json() : *next, page);
    return page;
}

// A page for rows of no record type: the reply is checked as a page, and adds nothing.
DecodedPage readUntyped(std::string_view replyBytes);

} // namespace page_reply
