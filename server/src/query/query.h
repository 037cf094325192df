#pragma once

#include "base/json_util.h"
#include "rules/models.h"
#include "store/shared_tables.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivora::server {

inline constexpr std::size_t kMaxFieldPathLength = 64;
inline constexpr std::size_t kMaxPatternLength = 256;

// Field names of queries, sorts and "textId": ^[A-Za-z_][A-Za-z0-9_.]*$, at most 64 characters, no empty
// segment. They are looked up in documents, never placed in SQL.
bool isValidFieldPath(std::string_view path);
void requireFieldPath(std::string_view path);

// The value at a dotted path of a stored document, or nullptr. `position` is the key's place in complete
// documents of the model (a hint; a miss falls back to a search).
const Json* valueAt(const Json& document, std::string_view path, std::optional<std::size_t> position = {});

// The time a request's searches may take: 2 s from the start of the request (RequestScope) or, outside a
// request, from the moment the budget is made. check() throws LimitError "Search Too Complex" once it is over.
// The server's own work during the request (OwnWork) moves the deadline on by its time.
class SearchBudget {
public:
    SearchBudget();
    explicit SearchBudget(std::chrono::steady_clock::time_point deadline);
    // No bound: the server's own lookups (equality over a table, linear in its size), which its operations make
    // whatever a request asks to search.
    static SearchBudget unbounded();

    bool expired() const;
    void check() const;

    // The budget of the request running on this thread.
    static SearchBudget forRequest();
    // The time each request's searches may take from now on (2 s unless changed; the test controls change it).
    static void setRequestBudget(std::chrono::milliseconds budget);
    // Marks the start of a request on this thread for the searches it compiles.
    class RequestScope {
    public:
        RequestScope();
        ~RequestScope();
        RequestScope(const RequestScope&) = delete;
        RequestScope& operator=(const RequestScope&) = delete;
    };
    // The server's own work on this thread while it lives (a table's columns or list indexes made, a clinic's
    // tables read, waiting for another request to read them): not a search the request asked for, so its time
    // is added to the deadline of the request running on this thread. Reading a clinic's tables (or waiting for
    // that) is added whole: it comes once a start and costs what the clinic holds. The rest is added up to
    // kOwnWorkBudgets times the request's budget in all, whatever the request asks for.
    class OwnWork {
    public:
        enum class Kind { Made, Opening };
        explicit OwnWork(Kind kind = Kind::Made);
        ~OwnWork();
        OwnWork(const OwnWork&) = delete;
        OwnWork& operator=(const OwnWork&) = delete;

    private:
        std::chrono::steady_clock::time_point started_;
        Kind kind_;
        bool outermost_ = false;
    };
    static constexpr int kOwnWorkBudgets = 4;
    // Each piece of own work takes this much longer (the test controls' "slowOwnWork"; 0 unless changed).
    static void setOwnWorkDelay(std::chrono::milliseconds delay);

private:
    using Excused = std::atomic<std::chrono::steady_clock::rep>;
    SearchBudget(std::chrono::steady_clock::time_point deadline, std::shared_ptr<const Excused> excused);

    std::chrono::steady_clock::time_point deadline_;
    // The request's own work so far (shared by every copy of its budget).
    std::shared_ptr<const Excused> excused_;
};

// A "$regex" operand. Patterns longer than kMaxPatternLength, with backreferences, recursion or verbs, with a
// repeated group that itself repeats or alternates (the backtracking blow-up), or with a bounded repeat above
// 100 (one engine step however long it runs) are refused; the rest are compiled to machine code and run under
// PCRE2's match limit over the whole value (a value on which it is hit does not match). Plain texts are
// searched directly. Safe to share between threads.
class TextPattern {
public:
    static TextPattern compile(const std::string& pattern, const std::string& options);
    // Throws LimitError when the budget runs out during the match.
    bool matches(std::string_view subject, const SearchBudget& budget) const;
    // Whether matching runs the pattern engine (not a plain text search).
    bool usesEngine() const { return !asciiLiteral_; }

private:
    struct Engine;
    std::shared_ptr<const Engine> engine_;
    std::string literal_; // lower-cased when caseless
    bool asciiLiteral_ = false;
    bool caseless_ = false;
};

// Passwords, secrets and internal keys: never matched, sorted or listed. Throws ValidationError "Field <path>
// Cannot Be <what>" when the path (or its first part) is one of them.
void requireVisibleField(Model model, std::string_view path, const char* what);

// One scalar value of a field as a store's column keeps it (columns let a search over many records read
// their values without reading the records). Objects and lists are not kept: Complex sends the condition back
// to the record itself. A cell takes 16 bytes: a text of up to 13 bytes is kept in it, a longer one is a view of
// the text it was made from (the stored record's, which lives as long as the column's version of the table).
struct Cell {
    enum class Type : std::uint8_t { Missing, Null, Flag, Integer, Real, Text, Complex };
    Type type = Type::Missing;
    bool flag = false;

    std::int64_t integer() const { return load<std::int64_t>(kValueAt); }
    double real() const { return load<double>(kValueAt); }
    // Valid as long as the cell and, for a long text, the text it views.
    std::string_view text() const;

    void setInteger(std::int64_t value);
    void setReal(double value);
    // A long text is viewed, not copied.
    static Cell ofText(std::string_view text);
    static Cell of(const Json* value);
    // The value as a document holds it (Missing: nullopt; Complex is not kept and reads as null).
    Json toJson() const;

private:
    static constexpr std::size_t kInline = 13;
    static constexpr std::uint8_t kViewed = 0xFF;
    // Offsets in `bytes_` of a viewed text's length, and of a number or a viewed text's pointer.
    static constexpr std::size_t kLengthAt = 1;
    static constexpr std::size_t kValueAt = 5;

    template <class T> T load(std::size_t at) const
    {
        T value;
        std::memcpy(&value, bytes_ + at, sizeof value);
        return value;
    }
    template <class T> void store(std::size_t at, T value) { std::memcpy(bytes_ + at, &value, sizeof value); }

    std::uint8_t inlined_ = 0; // the length of a text kept here, or kViewed
    char bytes_[kInline] = {};
};
static_assert(sizeof(Cell) == 16);

// A column's versions share their cells like a table's rows do.
using Column = SharedList<Cell>;

// A compiled "useWhere": equality, "$and", "$or", "$nor", "$eq", "$ne", "$gt", "$gte", "$lt", "$lte", "$in",
// "$nin", "$exists", "$regex" with "$options". Operands are read by the field's kind ("5" for a number field
// is 5); a "yyyy-MM-dd" operand against a date-time field compares calendar days. Groups that match every row
// or none ({} and "$and" of it, "$nor" of that, ...) are folded in as it is compiled, so a where that matches
// every row is answered as {} is and one that matches none without a search.
class Where {
public:
    Where(); // matches every document
    // Bounded by the request's search budget.
    static Where compile(Model model, const Json& where);
    static Where compile(Model model, const Json& where, const SearchBudget& budget);

    // Throws LimitError once the request's search budget has run out (the clock is read on every call).
    bool matches(const Json& document) const;
    // The same, reading the value of fields()[k] from columns[k][row] where columns[k] is set; the document is
    // read (`document`) only for a value no column holds.
    bool matches(
        const std::function<const Json&()>& document, std::size_t row, const std::vector<const Column*>& columns) const;
    bool matchesAll() const;
    bool matchesNone() const;
    // The top-level fields the conditions read, in a fixed order.
    const std::vector<std::string>& fields() const;

    // Whether any condition runs the pattern engine.
    bool usesEngine() const;

    struct Node;
    struct Budget;

private:
    std::shared_ptr<const Node> root_;
    std::shared_ptr<Budget> budget_;
    std::shared_ptr<const std::vector<std::string>> fields_;
    std::shared_ptr<const std::vector<std::shared_ptr<TextPattern>>> patterns_;
};

struct SortKey {
    std::string path;
    int direction = 1; // 1 ascending, -1 descending
    std::optional<std::size_t> position;
    // A field the model does not have, missing from every record: it only gives the ties their direction.
    bool absent = false;
};

// "useSort": a field name ("-name" descending; several separated by blanks) or {field: 1 | -1, ...}. Fields the
// model does not have order nothing and are left out; a first one stays as an absent key when the ties need its
// direction, else "_id" in its direction stands for it.
std::vector<SortKey> parseSort(Model model, const Json* useSort);

// Orders values as the document database does: missing and null, numbers, texts, objects, lists, flags.
int compareValues(const Json* a, const Json* b);

// "useLimit" (0 or absent: every row) and "usePage" (from 1).
struct Paging {
    std::int64_t limit = 0;
    std::int64_t page = 1;
    // How many rows, in order, the page's end needs.
    std::size_t rowsThrough() const;
};
Paging parsePaging(const Json& body);

} // namespace mivora::server
