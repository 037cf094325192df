/*
 * Makes record identifiers and random names as fixed-length hex texts. An identifier joins the
 * time, a part drawn once per process and a counter that moves on with each call, so only the
 * counter tells apart those made in one second.
 */
#include "base/object_id.h"

#include <QDateTime>
#include <QRandomGenerator>

#include <array>
#include <cstdio>

namespace mivora::server {

namespace {

struct IdState {
    std::uint64_t processPart; // 40 random bits
    std::uint32_t counter; // 24 bits used
};

// Drawn once, at first use; the counter also starts at a random value.
IdState& idState()
{
    static IdState state{
        QRandomGenerator::system()->generate64() & 0xFFFFFFFFFFull, QRandomGenerator::system()->generate() & 0xFFFFFFu};
    return state;
}

} // namespace

std::string newObjectId()
{
    return newObjectId(QDateTime::currentSecsSinceEpoch());
}

std::string newObjectId(std::int64_t seconds)
{
    IdState& state = idState();
    // Wraps to 0 after 0xffffff, which keeps it within six hex digits.
    state.counter = (state.counter + 1) & 0xFFFFFFu;
    std::array<char, 25> text{};
    // 8 + 10 + 6 digits make 24; the 25th character holds the terminating zero.
    std::snprintf(text.data(), text.size(), "%08x%010llx%06x", static_cast<unsigned>(seconds & 0xFFFFFFFF),
        static_cast<unsigned long long>(state.processPart), static_cast<unsigned>(state.counter));
    return std::string(text.data(), 24);
}

std::string newRandomName()
{
    std::array<char, 33> text{};
    std::snprintf(text.data(), text.size(), "%016llx%016llx",
        static_cast<unsigned long long>(QRandomGenerator::system()->generate64()),
        static_cast<unsigned long long>(QRandomGenerator::system()->generate64()));
    return std::string(text.data(), 32);
}

bool isObjectId(std::string_view text)
{
    if (text.size() != 24)
        return false;
    for (const char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace mivora::server
