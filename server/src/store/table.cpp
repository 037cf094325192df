#include "store/table.h"

#include <QString>

namespace mivora::server {

unsigned helperCount()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxHelpers);
}

bool isLive(const Json* status)
{
    return status && *status == Json(1);
}

bool isLive(const Cell& status)
{
    return (status.type == Cell::Type::Integer && status.integer() == 1)
        || (status.type == Cell::Type::Real && status.real() == 1.0);
}

bool isNumberText(std::string_view text, std::int64_t& number)
{
    bool isNumber = false;
    number = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLongLong(&isNumber);
    return isNumber;
}

// Whether a live record's field counts in highestNumber, and for which number.
bool numberIn(const Json& document, const std::string& field, std::int64_t& number)
{
    const Json* value = memberOf(document, field);
    if (!isLive(memberOf(document, "status")) || !value || !value->is_string())
        return false;
    return isNumberText(value->get_ref<const std::string&>(), number);
}

// The text of a live record's field, when it has one.
const std::string* liveTextIn(const Json& document, const std::string& field)
{
    const Json* value = memberOf(document, field);
    if (!isLive(memberOf(document, "status")) || !value || !value->is_string())
        return nullptr;
    return &value->get_ref<const std::string&>();
}

// Rows' parsed documents are guarded by one of these locks, picked by the row's address.
std::mutex& rowLock(const void* row)
{
    static std::array<std::mutex, 64> locks;
    return locks[(reinterpret_cast<std::uintptr_t>(row) >> 6) % locks.size()];
}

RowPointer rowOf(const Json& document)
{
    auto row = std::make_shared<ClinicStore::Row>();
    row->own(dumpJson(document));
    return row;
}

} // namespace mivora::server
