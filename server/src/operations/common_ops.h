#pragma once

#include "base/json_util.h"
#include "query/query.h"
#include "rules/models.h"
#include "store/clinic_store.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivora::server {

// "<useMessage> <outcome>", or "Record <outcome>" without a label: the message of a reply.
std::string messageFor(const Json& body, const std::string& outcome);

// Appends one stored row as the page shows it; empty: writeRecord.
using RowWriter = std::function<void(std::string& out, const Json& stored)>;

// A page of rows as JSON text: {"docs", "totalDocs", "limit", "page", "totalPages", "pagingCounter",
// "hasPrevPage", "hasNextPage", "prevPage", "nextPage"}. A limit of 0 gives every row on page 1. With `total`,
// `rows` are the first rows in order through the page's end at least, of `total` in all.
std::string pageText(const ClinicStore& store, Model model, const std::vector<ClinicStore::Found>& rows,
    const Paging& paging, const RowWriter& writer = {}, std::optional<std::size_t> total = {});

// One query map ("useModel", "useWhere", "useSort", "useLimit", "usePage") run to its page.
std::string runQuery(const ClinicStore& store, const Json& queryMap);

} // namespace mivora::server
