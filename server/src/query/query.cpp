/*
 * Compiles a JSON query into a tree of conditions that is tested record by record, and parses the
 * sort and paging values that go with it. Where::compile checks fields and operators, brings
 * operands to the type of their field and compiles patterns. Where::matches walks the tree for one
 * record, reads values from columns where it can and falls back on the whole document. Cells and
 * JSON values both become a ValueView, so one set of comparisons serves them. The budget is
 * checked for each record, which ends a scan that runs past its deadline with an error.
 */
#include "query/query.h"

#include "base/api_error.h"
#include "base/iso_time.h"

// Selects the byte versions of the PCRE2 functions and has to be defined before the header is
// read.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <new>

namespace mivora::server {

namespace {

// Bounds the recursion of the compiler and, as the tree has the same shape, of the functions that
// walk it later.
constexpr int kMaxWhereDepth = 24;
// Counts nested clauses and fields together over the whole query.
constexpr int kMaxWhereNodes = 500;
constexpr std::size_t kMaxSortKeys = 8;
constexpr auto kSearchBudget = std::chrono::milliseconds(2000);
// Bounded repeats above this count are refused: one of them is one step of the engine, however long it runs.
constexpr long long kMaxRepeatCount = 100;

// Without the cast, bytes from 0x80 up would be negative where char is signed and would pass.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Folds the 26 ASCII letters only, whatever the locale, so UTF-8 bytes stay intact.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Expects a needle in lower case already; TextPattern::compile sees to that. An empty needle is
// found in every text.
bool containsCaseless(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return true;
    if (needle.size() > haystack.size())
        return false;
    const char first = needle.front();
    // The last start that leaves room for the needle: 5 bytes against 2 give 3, so the index below
    // reaches 4 at most. The size test before it keeps this from wrapping.
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (lowerAscii(haystack[i]) != first)
            continue;
        std::size_t j = 1;
        while (j < needle.size() && lowerAscii(haystack[i + j]) == needle[j])
            ++j;
        if (j == needle.size())
            return true;
    }
    return false;
}

// How a quantifier at `at` repeats: 0 none, 1 at most once, 2 more than once. `length` gets its size.
int quantifierAt(std::string_view p, std::size_t at, std::size_t& length)
{
    length = 0;
    if (at >= p.size())
        return 0;
    int kind = 0;
    const char c = p[at];
    if (c == '*' || c == '+') {
        kind = 2;
        length = 1;
    } else if (c == '?') {
        kind = 1;
        length = 1;
    } else if (c == '{') {
        std::size_t j = at + 1;
        const std::size_t minStart = j;
        while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
            ++j;
        if (j == minStart)
            return 0;
        const std::size_t minDigits = j - minStart;
        // A count of seven or more digits becomes 101 without conversion, which is enough for the
        // refusal below and keeps atoll within its range.
        long long low
            = minDigits > 6 ? kMaxRepeatCount + 1 : std::atoll(std::string(p.substr(minStart, minDigits)).c_str());
        long long high = low;
        if (j < p.size() && p[j] == ',') {
            ++j;
            const std::size_t maxStart = j;
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
                ++j;
            const std::size_t maxDigits = j - maxStart;
            // "{2,}" leaves no digits here and gives -1, the mark for no upper end.
            high = maxDigits == 0 ? -1
                : maxDigits > 6   ? kMaxRepeatCount + 1
                                  : std::atoll(std::string(p.substr(maxStart, maxDigits)).c_str());
        }
        if (j >= p.size() || p[j] != '}')
            return 0;
        if (low > kMaxRepeatCount || high > kMaxRepeatCount)
            throwValidation("Search Pattern Too Complex");
        kind = (high < 0 || high > 1) ? 2 : 1;
        // The size includes both braces: for "{2,5}" at 4 the closing brace is at 8, which gives
        // 5.
        length = j + 1 - at;
    } else {
        return 0;
    }
    // Lazy or possessive suffix.
    if (at + length < p.size() && (p[at + length] == '?' || p[at + length] == '+'))
        ++length;
    return kind;
}

[[noreturn]] void refusePattern()
{
    throwValidation("Search Pattern Too Complex");
}

// Refuses the shapes that make a backtracking engine blow up, and the features that reach outside a plain
// search (backreferences, recursion, callouts, verbs).
void checkPatternShape(std::string_view p)
{
    // Notes for one open group: whether a quantifier or a '|' has appeared in it, directly or in a
    // group closed inside it.
    struct Frame {
        bool repeats = false;
        bool alternates = false;
    };
    // Starts with a frame for the top level, which is not popped, so back() can be used without a
    // test.
    std::vector<Frame> stack(1);
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size())
                return; // left to the engine, which refuses it
            const char d = p[i + 1];
            // Backreferences: \1 to \9, \g and \k. An escape such as \0 goes on like other escaped
            // characters.
            if ((d >= '1' && d <= '9') || d == 'g' || d == 'k')
                refusePattern();
            if (d == 'Q') {
                // Skips quoted text whole, because an operator between \Q and \E stands for
                // itself.
                const std::size_t end = p.find("\\E", i + 2);
                i = end == std::string_view::npos ? p.size() : end + 2;
                continue;
            }
            i += 2;
            continue;
        }
        if (c == '[') {
            std::size_t j = i + 1;
            if (j < p.size() && p[j] == '^')
                ++j;
            // In "[]a]" or "[^]a]" the first ']' is a member, so the search for the end starts
            // behind it.
            if (j < p.size() && p[j] == ']')
                ++j;
            while (j < p.size() && p[j] != ']') {
                if (p[j] == '\\') {
                    j += 2;
                } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
                    const std::size_t end = p.find(":]", j + 2);
                    j = end == std::string_view::npos ? p.size() : end + 2;
                } else {
                    ++j;
                }
            }
            i = j + 1;
            continue;
        }
        if (c == '(') {
            std::size_t j = i + 1;
            if (j < p.size() && p[j] == '*')
                refusePattern();
            if (j < p.size() && p[j] == '?') {
                ++j;
                if (j >= p.size())
                    return;
                const char k = p[j];
                if (k == '#') {
                    // The text of a "(?#" comment may hold operators, which must not count; the
                    // first ')' ends it.
                    const std::size_t end = p.find(')', j);
                    i = end == std::string_view::npos ? p.size() : end + 1;
                    continue;
                }
                if (k == 'C' || k == 'R' || k == '&' || k == '+' || k == '-'
                    || std::isdigit(static_cast<unsigned char>(k))
                    || (k == 'P' && j + 1 < p.size() && (p[j + 1] == '>' || p[j + 1] == '=')))
                    refusePattern();
                // Lets "(?P<name>" fall into the branch for "(?<name>" below.
                if (k == 'P')
                    ++j;
                if (j < p.size() && (p[j] == '<' || p[j] == '\'')) {
                    ++j;
                    if (j < p.size() && (p[j] == '=' || p[j] == '!')) {
                        ++j;
                    } else {
                        while (j < p.size() && (std::isalnum(static_cast<unsigned char>(p[j])) || p[j] == '_'))
                            ++j;
                        if (j < p.size() && (p[j] == '>' || p[j] == '\''))
                            ++j;
                    }
                } else if (j < p.size() && (p[j] == ':' || p[j] == '=' || p[j] == '!' || p[j] == '>' || p[j] == '|')) {
                    ++j;
                } else {
                    while (
                        j < p.size() && (std::isalpha(static_cast<unsigned char>(p[j])) || p[j] == '^' || p[j] == '-'))
                        ++j;
                    if (j < p.size() && p[j] == ':')
                        ++j;
                }
            }
            // Lookarounds and option groups get a frame as well, since each is closed by a ')'
            // that pops one.
            stack.emplace_back();
            i = j;
            continue;
        }
        if (c == ')') {
            if (stack.size() == 1)
                return; // unbalanced: the engine refuses it
            const Frame inner = stack.back();
            stack.pop_back();
            std::size_t length = 0;
            // Looks behind the ')' for the quantifier of the whole group; length is consumed
            // together with the group below.
            const int repeat = quantifierAt(p, i + 1, length);
            // A repeated body that itself repeats or branches gives a backtracking engine many
            // ways to split one text: "(a+)*" and "(a|b)+" are refused, "(ab)+" is not.
            if (repeat == 2 && (inner.repeats || inner.alternates))
                refusePattern();
            // Passed on to the enclosing group, so that "((a+)b)*" is caught at the outer star
            // although the plus sits two levels down.
            stack.back().repeats = stack.back().repeats || inner.repeats || repeat > 0;
            stack.back().alternates = stack.back().alternates || inner.alternates;
            i += 1 + length;
            continue;
        }
        if (c == '|') {
            stack.back().alternates = true;
            ++i;
            continue;
        }
        std::size_t length = 0;
        if (quantifierAt(p, i, length) > 0) {
            stack.back().repeats = true;
            i += length;
            continue;
        }
        ++i;
    }
}

// The text a pattern stands for when it has no operator at all (escaped punctuation allowed).
std::optional<std::string> literalOf(std::string_view p)
{
    std::string out;
    out.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size())
                return std::nullopt;
            const char d = p[i + 1];
            // \d, \w or \b are not text, so an escaped letter or digit rules out a literal; "a\.b"
            // becomes "a.b".
            if (std::isalnum(static_cast<unsigned char>(d)) || static_cast<unsigned char>(d) >= 0x80 || d == ' ')
                return std::nullopt;
            out += d;
            ++i;
            continue;
        }
        if (std::string_view(".^$|?*+()[]{}").find(c) != std::string_view::npos)
            return std::nullopt;
        out += c;
    }
    return out;
}

// Accepts what strtod reads to the very end, so "12px" fails at its end and "1e999" because it
// overflows to infinity. Leading space, which strtod would skip, is refused separately. The value
// may be written even when the result is false, so callers must test the result first.
bool isNumericText(const std::string& text, double& value)
{
    if (text.empty() || text.size() > 40)
        return false;
    const char* begin = text.c_str();
    char* end = nullptr;
    value = std::strtod(begin, &end);
    return end == begin + text.size() && std::isfinite(value) && !std::isspace(static_cast<unsigned char>(text[0]));
}

// ---- values ---------------------------------------------------------------------------------------------

int typeRank(const Json* v)
{
    // A missing field and a JSON null share the lowest rank, so they sort together and before
    // numbers.
    if (!v || v->is_null())
        return 0;
    if (v->is_number())
        return 1;
    if (v->is_string())
        return 2;
    if (v->is_object())
        return 3;
    if (v->is_array())
        return 4;
    if (v->is_boolean())
        return 5;
    return 6;
}

int compareNumbers(const Json& a, const Json& b)
{
    if (a.is_number_integer() && b.is_number_integer()) {
        // is_number_integer is also true for unsigned values, which may lie above the int64 range;
        // such pairs are compared as doubles.
        if (a.is_number_unsigned() || b.is_number_unsigned()) {
            const double x = a.get<double>(), y = b.get<double>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        // Two signed integers are compared exactly; as doubles, neighbours beyond 2^53 could come
        // out equal.
        const auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const double x = a.get<double>(), y = b.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The rule is null for a dotted path, whose values are then not treated as dates by their field.
bool isDateKind(const FieldRule* rule)
{
    return rule && (rule->kind == Kind::DateTime || rule->kind == Kind::OptionalDateTime);
}

} // namespace

// Orders values of different types by rank first, so a list of mixed types still gets one
// consistent order: numbers come before strings and strings before objects. Either pointer may be
// null for a missing field.
int compareValues(const Json* a, const Json* b)
{
    const int ra = typeRank(a), rb = typeRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1:
        return compareNumbers(*a, *b);
    case 2: {
        // Strings compare byte by byte, so capital ASCII letters come before small ones.
        const int c = a->get_ref<const std::string&>().compare(b->get_ref<const std::string&>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case 5:
        return a->get<bool>() == b->get<bool>() ? 0 : (a->get<bool>() ? 1 : -1);
    default: {
        // Objects and arrays are ordered by their JSON text, which is repeatable but not numeric:
        // an array holding 10 comes before one holding 9.
        const std::string x = dumpJson(*a), y = dumpJson(*b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    }
}

// Guarantees valueAt that the segments between dots are not empty: "owner.name" passes, while
// ".owner", "owner..name" and "owner." do not. The first character cannot be '$', which keeps
// operators apart from fields.
bool isValidFieldPath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxFieldPathLength)
        return false;
    const char first = path.front();
    if (!(std::isalpha(static_cast<unsigned char>(first)) || first == '_'))
        return false;
    char previous = first;
    for (const char c : path.substr(1)) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.'))
            return false;
        if (c == '.' && previous == '.')
            return false;
        previous = c;
    }
    return path.back() != '.';
}

void requireFieldPath(std::string_view path)
{
    if (!isValidFieldPath(path))
        throwValidation("Invalid Field Name");
}

// The result points into the document and lasts only as long as the document stays unchanged. Null
// means missing; a stored JSON null comes back as a pointer to that null.
const Json* valueAt(const Json& document, std::string_view path, std::optional<std::size_t> position)
{
    if (!document.is_object())
        return nullptr;
    if (path.find('.') == std::string_view::npos) {
        const auto& object = document.get_ref<const Json::object_t&>();
        // The position is a hint: the key found there is compared with the path, and a record with
        // other or differently ordered keys falls back on the search by name.
        if (position && *position < object.size()) {
            const auto hinted = object.begin() + static_cast<std::ptrdiff_t>(*position);
            if (hinted->first == path)
                return &hinted->second;
        }
        const auto it = document.find(path);
        return it == document.end() ? nullptr : &*it;
    }
    const Json* current = &document;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t dot = path.find('.', start);
        const std::string_view segment
            = path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // A dotted path goes through objects only. An array or scalar on the way makes the value
        // missing, so "items.name" does not look into the elements of an array.
        if (!current->is_object())
            return nullptr;
        const auto it = current->find(segment);
        if (it == current->end())
            return nullptr;
        current = &*it;
        if (dot == std::string_view::npos)
            break;
        // For "a.b" the first turn takes "a" and moves to 2, the second takes "b" and leaves the
        // loop.
        start = dot + 1;
    }
    return current;
}

void requireVisibleField(Model model, std::string_view path, const char* what)
{
    // The rule of the first segment decides for the whole path, so a part inside a hidden field is
    // refused along with the field. Fields without a rule pass.
    const std::string_view head = path.substr(0, path.find('.'));
    const FieldRule* rule = schemaOf(model).field(head);
    if (rule && (rule->kind == Kind::Password || rule->kind == Kind::Secret || rule->kind == Kind::Internal))
        throwValidation("Field " + std::string(head) + " Cannot Be " + what);
}

// ---- patterns -------------------------------------------------------------------------------------------

namespace {

// Work limits of one match, enforced by PCRE2 itself (the compiled code counts them over the whole subject).
constexpr std::uint32_t kMatchLimit = 100000;
constexpr std::uint32_t kDepthLimit = 10000;
constexpr std::uint32_t kHeapLimitKiB = 16 * 1024;
// Values longer than this read the clock before they are matched.
constexpr std::size_t kLongSubject = 64 * 1024;

// Match data, context and JIT stack of the calling thread.
struct ThreadMatcher {
    // Owned by this object. The context refers to the JIT stack, so both have to live as long as
    // matches run with them.
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    ThreadMatcher()
    {
        // Room for one pair of offsets, as the position of a match is not used; when groups do not
        // fit, a match is reported as 0.
        data = pcre2_match_data_create(1, nullptr);
        context = pcre2_match_context_create(nullptr);
        // The stack starts at 32 KiB and may grow to 512 KiB. If it cannot be made, matching goes
        // on with the default stack of PCRE2.
        stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        if (!data || !context)
            throw std::bad_alloc();
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_heap_limit(context, kHeapLimitKiB);
        if (stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~ThreadMatcher()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    // Two owners of the same pointers would free them twice.
    ThreadMatcher(const ThreadMatcher&) = delete;
    ThreadMatcher& operator=(const ThreadMatcher&) = delete;
};

// The first call in a thread creates the matcher; later calls reuse it, which saves an allocation
// for each match.
ThreadMatcher& threadMatcher()
{
    thread_local ThreadMatcher matcher;
    return matcher;
}

} // namespace

// Compiled to machine code, whose match limit counts the work of the whole subject (the interpreter counts
// it per start position, which a long value turns into minutes): a pattern that cannot be compiled so is
// refused.
struct TextPattern::Engine {
    pcre2_code* code = nullptr;

    // Runs also when the pattern was refused and code is still null, which pcre2_code_free
    // accepts.
    ~Engine() { pcre2_code_free(code); }
};

// The clock starts when the budget is made, not with the first check.
SearchBudget::SearchBudget()
    : deadline_(std::chrono::steady_clock::now() + kSearchBudget)
{
}

SearchBudget::SearchBudget(std::chrono::steady_clock::time_point deadline)
    : deadline_(deadline)
{
}

// The largest time point is the mark for no deadline, and expired tests for it before it reads the
// clock.
SearchBudget SearchBudget::unbounded()
{
    return SearchBudget(std::chrono::steady_clock::time_point::max());
}

bool SearchBudget::expired() const
{
    return deadline_ != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() > deadline_;
}

void SearchBudget::check() const
{
    if (expired())
        throwLimit("Search Too Complex");
}

namespace {

// Set by a RequestScope for the thread it runs on; work handed to another thread does not see it.
thread_local std::optional<std::chrono::steady_clock::time_point> requestDeadline;
// Atomic because requests on several threads read it while it may be set. A scope reads it once,
// on opening.
std::atomic<std::chrono::milliseconds::rep> requestBudgetMs{kSearchBudget.count()};

} // namespace

void SearchBudget::setRequestBudget(std::chrono::milliseconds budget)
{
    requestBudgetMs = budget.count();
}

// Budgets made under one scope share its deadline, so several searches of a request use up the
// same time. Without a scope the caller gets a new default budget.
SearchBudget SearchBudget::forRequest()
{
    return requestDeadline ? SearchBudget(*requestDeadline) : SearchBudget();
}

SearchBudget::RequestScope::RequestScope()
{
    requestDeadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(requestBudgetMs.load());
}

// Clears the deadline, so that the next work on this thread does not inherit one that has passed.
SearchBudget::RequestScope::~RequestScope()
{
    requestDeadline.reset();
}

TextPattern TextPattern::compile(const std::string& pattern, const std::string& options)
{
    if (pattern.size() > kMaxPatternLength)
        throwValidation("Search Pattern Too Long");
    std::uint32_t flags = 0;
    TextPattern out;
    for (const char option : options) {
        switch (option) {
        case 'i':
            flags |= PCRE2_CASELESS;
            out.caseless_ = true;
            break;
        case 'm':
            flags |= PCRE2_MULTILINE;
            break;
        case 's':
            flags |= PCRE2_DOTALL;
            break;
        default:
            throwValidation("Unsupported Search Option");
        }
    }
    // Runs before PCRE2 sees the pattern, so a refused shape costs neither compilation nor a
    // match.
    checkPatternShape(pattern);
    auto engine = std::make_shared<Engine>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2 also checks that the pattern is valid UTF-8, so broken text ends as an invalid
    // pattern.
    engine->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        flags | PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &error, &offset, nullptr);
    if (!engine->code)
        throwValidation("Invalid Search Pattern");
    // A library built without JIT fails here too, and then no pattern is accepted.
    if (pcre2_jit_compile(engine->code, PCRE2_JIT_COMPLETE) != 0)
        throwValidation("Search Pattern Too Complex");
    out.engine_ = std::move(engine);
    // Kept in addition to the compiled code. The options m and s need no care here, as a literal
    // holds no anchor and no operator dot.
    if (const auto literal = literalOf(pattern); literal && isAscii(*literal)) {
        out.asciiLiteral_ = true;
        out.literal_ = *literal;
        if (out.caseless_)
            std::transform(out.literal_.begin(), out.literal_.end(), out.literal_.begin(), lowerAscii);
    }
    return out;
}

bool TextPattern::matches(std::string_view subject, const SearchBudget& budget) const
{
    // Both sides must be ASCII: with other characters in the subject, caseless matching follows
    // Unicode, where "k" also equals the Kelvin sign. An empty literal matches each ASCII text.
    if (asciiLiteral_ && isAscii(subject)) {
        return caseless_ ? containsCaseless(subject, literal_) : subject.find(literal_) != std::string_view::npos;
    }
    // Up to 65536 bytes the clock is not read here, since the match limit bounds the work and each
    // record has read it once already.
    if (subject.size() > kLongSubject)
        budget.check();
    ThreadMatcher& matcher = threadMatcher();
    const int rc = pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
        matcher.data, matcher.context);
    // A limit hit, or text that is not UTF-8, is no match.
    return rc >= 0;
}

// ---- where ----------------------------------------------------------------------------------------------

struct Where::Budget {
    // Held by Where through a shared pointer, so copies of a query run against the same deadline.
    SearchBudget budget;

    // Once per record: the clock is read for every row a search visits.
    void tick() const { budget.check(); }
};

namespace where_detail {

enum class Op { Eq, Ne, Gt, Gte, Lt, Lte, In, Nin, Exists, Regex };

// One test of a field. The comparisons use operand, In and Nin use operands, Exists uses exists,
// and Regex keeps its source text in operand until pattern is built from it.
struct Condition {
    Op op = Op::Eq;
    Json operand;
    std::vector<Json> operands;
    bool exists = true;
    std::shared_ptr<TextPattern> pattern;
};

} // namespace where_detail

using where_detail::Condition;
using where_detail::Op;

struct Where::Node {
    enum class Type { All, And, Or, Nor, Field };
    // A node left as made matches each record, which is how an absent query is represented.
    Type type = Type::All;
    std::vector<Node> children;
    std::string path;
    // Where the schema expects the field in a record; valueAt verifies it before use.
    std::optional<std::size_t> position;
    int column = -1; // index into Where::fields() for top-level fields
    const FieldRule* rule = nullptr;
    std::vector<Condition> conditions;
};

// Objects and arrays become a Complex cell without their content, so a reader that meets one has
// to go back to the record.
Cell Cell::of(const Json* value)
{
    Cell cell;
    if (!value)
        return cell;
    switch (value->type()) {
    case Json::value_t::null:
        cell.type = Type::Null;
        break;
    case Json::value_t::boolean:
        cell.type = Type::Flag;
        cell.flag = value->get<bool>();
        break;
    case Json::value_t::number_integer:
        cell.setInteger(value->get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        // An unsigned value above the int64 range is kept as a real. viewOf makes the same choice,
        // so a column and its record compare alike.
        if (value->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            cell.setInteger(static_cast<std::int64_t>(value->get<std::uint64_t>()));
        else
            cell.setReal(value->get<double>());
        break;
    case Json::value_t::number_float:
        cell.setReal(value->get<double>());
        break;
    case Json::value_t::string:
        return ofText(value->get_ref<const std::string&>());
    default:
        cell.type = Type::Complex;
        break;
    }
    return cell;
}

// Short text is copied into the cell. Longer text is only pointed at, so its owner must outlive
// the cell and must not move or change it.
Cell Cell::ofText(std::string_view text)
{
    Cell cell;
    // The length has 32 bits in the cell; a longer text is marked Complex and is read from the
    // record instead.
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) {
        cell.type = Type::Complex;
        return cell;
    }
    cell.type = Type::Text;
    if (text.size() <= kInline) {
        cell.inlined_ = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), cell.bytes_);
    } else {
        // This mark tells text() that the cell holds a length and a pointer and not the characters
        // themselves.
        cell.inlined_ = kViewed;
        cell.store(kLengthAt, static_cast<std::uint32_t>(text.size()));
        cell.store(kValueAt, text.data());
    }
    return cell;
}

// The view of a short text points into this cell, so it ends with the cell and must not be taken
// from a temporary.
std::string_view Cell::text() const
{
    if (inlined_ != kViewed)
        return {bytes_, inlined_};
    return {load<const char*>(kValueAt), load<std::uint32_t>(kLengthAt)};
}

// The number goes into the place that a viewed text uses for its pointer, so type and value have
// to be set together.
void Cell::setInteger(std::int64_t value)
{
    type = Type::Integer;
    store(kValueAt, value);
}

void Cell::setReal(double value)
{
    type = Type::Real;
    store(kValueAt, value);
}

Json Cell::toJson() const
{
    switch (type) {
    case Type::Flag:
        return flag;
    case Type::Integer:
        return integer();
    case Type::Real:
        return real();
    case Type::Text:
        return std::string(text());
    // Missing, Null and Complex all come out as JSON null; the content of a Complex value has to
    // come from the record.
    default:
        return nullptr;
    }
}

namespace {

struct Compiler {
    const ModelSchema& schema;
    // Runs over the whole query and not per level, so use a new Compiler for each query.
    int nodes = 0;

    // Brings an operand to the type of its field, because the comparisons do not convert and a
    // number never equals a string. What cannot be converted stays as it is and then usually
    // matches nothing in an equality test.
    Json normalizeOperand(const FieldRule* rule, const Json& value) const
    {
        if (!rule)
            return value;
        switch (rule->kind) {
        case Kind::Integer:
        case Kind::Real:
            if (value.is_string()) {
                double number = 0;
                if (isNumericText(value.get<std::string>(), number)) {
                    // "300" becomes the integer 300 and "2.5" stays real. The bound lies below
                    // 2^53, where each whole double is exact and fits an int64.
                    if (std::floor(number) == number && std::fabs(number) < 9.0e15)
                        return Json(static_cast<std::int64_t>(number));
                    return Json(number);
                }
            }
            return value;
        case Kind::Flag:
            if (value.is_string()) {
                const auto& text = value.get_ref<const std::string&>();
                if (text == "true")
                    return Json(true);
                if (text == "false")
                    return Json(false);
            }
            return value;
        case Kind::DateTime:
        case Kind::OptionalDateTime:
            // A plain day is left alone, because comparedText treats it as a calendar day. A full
            // date-time is brought to one form first, as the comparison goes byte by byte. Text
            // that cannot be normalized is kept.
            if (value.is_string() && !isDayText(value.get_ref<const std::string&>())) {
                if (auto normalized = normalizeDateTime(value.get_ref<const std::string&>()))
                    return Json(*normalized);
            }
            return value;
        case Kind::Text:
        case Kind::OptionalText:
        case Kind::Reference:
        case Kind::OptionalReference:
            // A number searched in a text field is turned into its text: 300 finds "300".
            if (value.is_number())
                return Json(dumpJson(value));
            return value;
        default:
            return value;
        }
    }

    Condition plain(Op op, const FieldRule* rule, const Json& value) const
    {
        Condition c;
        c.op = op;
        c.operand = normalizeOperand(rule, value);
        return c;
    }

    Where::Node field(const std::string& path, const Json& value)
    {
        requireFieldPath(path);
        requireVisibleField(schema.model(), path, "Searched");
        Where::Node node;
        node.type = Where::Node::Type::Field;
        node.path = path;
        // Only a top-level field has a rule and a position, so operands of a dotted path are not
        // converted.
        if (path.find('.') == std::string::npos) {
            node.rule = schema.field(path);
            node.position = schema.position(path);
        }
        // The first key decides: {"$gt": 5} is a set of operators, while {"a": 1} and {} are
        // values to compare with as a whole.
        const bool operators = value.is_object() && !value.empty() && value.begin().key().front() == '$';
        if (!operators) {
            node.conditions.push_back(plain(Op::Eq, node.rule, value));
            return node;
        }
        // The options may stand before or after the pattern, so they are remembered and applied
        // once the operators have all been read.
        const Json* options = nullptr;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const std::string& op = it.key();
            const Json& operand = it.value();
            // The first key had a '$', so the others need one too; operators and plain keys cannot
            // be mixed.
            if (op.empty() || op.front() != '$')
                throwValidation("Invalid Condition For " + path);
            if (op == "$eq") {
                node.conditions.push_back(plain(Op::Eq, node.rule, operand));
            } else if (op == "$ne") {
                node.conditions.push_back(plain(Op::Ne, node.rule, operand));
            } else if (op == "$gt") {
                node.conditions.push_back(plain(Op::Gt, node.rule, operand));
            } else if (op == "$gte") {
                node.conditions.push_back(plain(Op::Gte, node.rule, operand));
            } else if (op == "$lt") {
                node.conditions.push_back(plain(Op::Lt, node.rule, operand));
            } else if (op == "$lte") {
                node.conditions.push_back(plain(Op::Lte, node.rule, operand));
            } else if (op == "$in" || op == "$nin") {
                // The list is searched for each record, hence the cap of 1000 elements. An empty
                // list is allowed: $in then holds for no record and $nin for each one.
                if (!operand.is_array() || operand.size() > 1000)
                    throwValidation("Invalid Condition For " + path);
                Condition c;
                c.op = op == "$in" ? Op::In : Op::Nin;
                for (const auto& element : operand)
                    c.operands.push_back(normalizeOperand(node.rule, element));
                node.conditions.push_back(std::move(c));
            } else if (op == "$exists") {
                Condition c;
                c.op = Op::Exists;
                // Null and 0 mean false; other values that are not booleans mean true.
                c.exists = operand.is_boolean() ? operand.get<bool>() : !(operand.is_null() || operand == Json(0));
                node.conditions.push_back(std::move(c));
            } else if (op == "$regex") {
                if (!operand.is_string())
                    throwValidation("Invalid Search Pattern");
                Condition c;
                c.op = Op::Regex;
                c.operand = operand;
                node.conditions.push_back(std::move(c));
            } else if (op == "$options") {
                if (!operand.is_string())
                    throwValidation("Unsupported Search Option");
                options = &operand;
            } else {
                throwValidation("Unsupported Operator " + op);
            }
        }
        bool sawRegex = false;
        for (auto& c : node.conditions) {
            if (c.op == Op::Regex) {
                sawRegex = true;
                // Compiled once for the query and shared, so testing a record does not compile
                // again.
                c.pattern = std::make_shared<TextPattern>(
                    TextPattern::compile(c.operand.get<std::string>(), options ? options->get<std::string>() : ""));
            }
        }
        // Options without a pattern to apply them to are refused and not silently dropped.
        if (options && !sawRegex)
            throwValidation("Unsupported Search Option");
        return node;
    }

    // Turns one JSON object into an And node whose entries must all hold. The parts of $and, $or
    // and $nor are objects of the same kind and are compiled by recursion.
    Where::Node clause(const Json& where, int depth)
    {
        if (!where.is_object())
            throwValidation("Invalid Query");
        // Tested before going deeper, so a deeply nested query stops here and not on an exhausted
        // stack. For {"$or": [{"a": 1}, {"b": 2}]} the count ends at 5: three clauses and two
        // fields.
        if (depth > kMaxWhereDepth || ++nodes > kMaxWhereNodes)
            throwValidation("Query Too Complex");
        Where::Node node;
        node.type = Where::Node::Type::And;
        for (auto it = where.begin(); it != where.end(); ++it) {
            const std::string& key = it.key();
            if (!key.empty() && key.front() == '$') {
                Where::Node group;
                if (key == "$and")
                    group.type = Where::Node::Type::And;
                else if (key == "$or")
                    group.type = Where::Node::Type::Or;
                else if (key == "$nor")
                    group.type = Where::Node::Type::Nor;
                else
                    throwValidation("Unsupported Operator " + key);
                if (!it.value().is_array())
                    throwValidation("Invalid Query");
                // An empty list is accepted: $and and $nor then hold for each record, $or for
                // none.
                for (const auto& part : it.value())
                    group.children.push_back(clause(part, depth + 1));
                node.children.push_back(std::move(group));
            } else {
                if (++nodes > kMaxWhereNodes)
                    throwValidation("Query Too Complex");
                node.children.push_back(field(key, it.value()));
            }
        }
        return node;
    }
};

// A stored value, read from a record or a column, without copying it.
struct ValueView {
    Cell::Type type = Cell::Type::Missing;
    bool flag = false;
    std::int64_t integer = 0;
    double real = 0;
    // Points into the cell or the record it was read from, so a view must not outlive its source.
    std::string_view text;
    // Set when the view comes from JSON. A view of a Complex cell leaves it null, and the
    // comparisons read through it, which is why nodeHolds takes such values from the record.
    const Json* complex = nullptr;
};

ValueView viewOf(const Cell& cell)
{
    ValueView view;
    view.type = cell.type;
    view.flag = cell.flag;
    if (cell.type == Cell::Type::Integer)
        view.integer = cell.integer();
    else if (cell.type == Cell::Type::Real)
        view.real = cell.real();
    else if (cell.type == Cell::Type::Text)
        view.text = cell.text();
    return view;
}

ValueView viewOf(const Json* value)
{
    ValueView view;
    if (!value)
        return view;
    switch (value->type()) {
    case Json::value_t::null:
        view.type = Cell::Type::Null;
        break;
    case Json::value_t::boolean:
        view.type = Cell::Type::Flag;
        view.flag = value->get<bool>();
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        // Same limit as in Cell::of: above the int64 range the value is handled as a real.
        if (value->is_number_unsigned()
            && value->get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            view.type = Cell::Type::Real;
            view.real = value->get<double>();
        } else {
            view.type = Cell::Type::Integer;
            view.integer = value->get<std::int64_t>();
        }
        break;
    case Json::value_t::number_float:
        view.type = Cell::Type::Real;
        view.real = value->get<double>();
        break;
    case Json::value_t::string:
        view.type = Cell::Type::Text;
        view.text = value->get_ref<const std::string&>();
        break;
    default:
        view.type = Cell::Type::Complex;
        view.complex = value;
        break;
    }
    return view;
}

bool isNumber(const ValueView& v)
{
    return v.type == Cell::Type::Integer || v.type == Cell::Type::Real;
}

// -1, 0, 1 for numbers; the operand must be a number.
int compareNumber(const ValueView& v, const Json& operand)
{
    // Integers are compared exactly when both fit an int64. Otherwise both sides become doubles,
    // so 2 and 2.0 are equal.
    if (v.type == Cell::Type::Integer && operand.is_number_integer()
        && !(operand.is_number_unsigned()
            && operand.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        const std::int64_t y = operand.get<std::int64_t>();
        return v.integer < y ? -1 : (v.integer > y ? 1 : 0);
    }
    const double x = v.type == Cell::Type::Integer ? static_cast<double>(v.integer) : v.real;
    const double y = operand.get<double>();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// The stored text compared as a calendar day when the operand is a day and the field holds date-times.
std::string_view comparedText(std::string_view stored, const std::string& operand, bool dayField)
{
    // With a day as operand, a stored date-time is cut to its day. A time on that day then equals
    // the operand, satisfies $lte and fails $gt. In a field that is not a date, a stored plain day
    // is compared as it is.
    if (isDayText(operand) && (dayField || !isDayText(stored))) {
        if (const auto day = dayPart(stored))
            return *day;
    }
    return stored;
}

bool scalarEqual(const ValueView& v, const Json& operand, bool dayField)
{
    switch (v.type) {
    // A missing field equals null, so searching for null also finds records without the field.
    case Cell::Type::Missing:
    case Cell::Type::Null:
        return operand.is_null();
    case Cell::Type::Flag:
        return operand.is_boolean() && operand.get<bool>() == v.flag;
    case Cell::Type::Integer:
    case Cell::Type::Real:
        // The type is tested first because compareNumber requires a number as operand.
        return operand.is_number() && compareNumber(v, operand) == 0;
    case Cell::Type::Text:
        return operand.is_string()
            && comparedText(v.text, operand.get_ref<const std::string&>(), dayField)
            == operand.get_ref<const std::string&>();
    case Cell::Type::Complex:
        break;
    }
    return false;
}

bool equalValues(const ValueView& v, const Json& operand, bool dayField)
{
    if (v.type != Cell::Type::Complex)
        return scalarEqual(v, operand, dayField);
    // An array equals a single operand when one of its elements does: [1, 2] matches 1. An array
    // as operand skips this and is compared as a whole.
    if (v.complex->is_array() && !operand.is_array()) {
        return std::any_of(v.complex->begin(), v.complex->end(),
            [&](const Json& element) { return equalValues(viewOf(&element), operand, dayField); });
    }
    return *v.complex == operand;
}

// -2 when the two cannot be ordered against each other.
int rangeCompare(const ValueView& v, const Json& operand, bool dayField)
{
    // Nothing is above or below null, so a range against null holds for no record.
    if (operand.is_null())
        return -2;
    if (v.type == Cell::Type::Text && operand.is_string()) {
        const std::string& text = operand.get_ref<const std::string&>();
        const int c = comparedText(v.text, text, dayField).compare(text);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (isNumber(v) && operand.is_number())
        return compareNumber(v, operand);
    if (v.type == Cell::Type::Flag && operand.is_boolean())
        return v.flag == operand.get<bool>() ? 0 : (v.flag ? 1 : -1);
    return -2;
}

bool rangeHolds(Op op, const ValueView& v, const Json& operand, bool dayField)
{
    if (v.type == Cell::Type::Complex) {
        if (!v.complex->is_array())
            return false;
        // Each range operator is tested over the elements on its own, so different elements may
        // satisfy them: [1, 9] passes {"$gt": 5, "$lt": 3}, with 9 for the first and 1 for the
        // second.
        return std::any_of(v.complex->begin(), v.complex->end(),
            [&](const Json& element) { return rangeHolds(op, viewOf(&element), operand, dayField); });
    }
    const int c = rangeCompare(v, operand, dayField);
    // Must come before the switch, where -2 would count as below the operand and satisfy $lt and
    // $lte.
    if (c == -2)
        return false;
    switch (op) {
    case Op::Gt:
        return c > 0;
    case Op::Gte:
        return c >= 0;
    case Op::Lt:
        return c < 0;
    case Op::Lte:
        return c <= 0;
    default:
        return false;
    }
}

// Looks at text and at the text elements of an array. Numbers and flags are not turned into text,
// so no pattern matches them.
bool patternHolds(const Condition& c, const ValueView& v, const Where::Budget& budget)
{
    if (v.type == Cell::Type::Text)
        return c.pattern->matches(v.text, budget.budget);
    if (v.type == Cell::Type::Complex && v.complex->is_array()) {
        return std::any_of(v.complex->begin(), v.complex->end(), [&](const Json& element) {
            return element.is_string() && c.pattern->matches(element.get_ref<const std::string&>(), budget.budget);
        });
    }
    return false;
}

bool conditionHolds(const Condition& c, const ValueView& v, bool dayField, const Where::Budget& budget)
{
    switch (c.op) {
    case Op::Eq:
        return equalValues(v, c.operand, dayField);
    case Op::Ne:
        // The exact opposite of Eq: a record without the field passes {"$ne": 5}, and an array
        // passes only when none of its elements is 5.
        return !equalValues(v, c.operand, dayField);
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte:
        return rangeHolds(c.op, v, c.operand, dayField);
    case Op::In:
        return std::any_of(
            c.operands.begin(), c.operands.end(), [&](const Json& o) { return equalValues(v, o, dayField); });
    case Op::Nin:
        return std::none_of(
            c.operands.begin(), c.operands.end(), [&](const Json& o) { return equalValues(v, o, dayField); });
    case Op::Exists:
        // A stored null counts as present here, although it equals a missing field in Eq.
        return (v.type != Cell::Type::Missing) == c.exists;
    case Op::Regex:
        return patternHolds(c, v, budget);
    }
    return false;
}

// Where a record's values come from: either a document at hand, or a row of columns with a
// function that loads the document. Without a document, load must be set.
struct RowSource {
    const Json* document = nullptr;
    const std::function<const Json&()>* load = nullptr;
    std::size_t row = 0;
    const std::vector<const Column*>* columns = nullptr;

    // Loads the record at the moment of the call, so a row whose columns answer the query is not
    // loaded.
    const Json& whole() const { return document ? *document : (*load)(); }
};

// Stops at the first child that settles the result, in the order of the query, so later children
// may go unread.
bool nodeHolds(const Where::Node& node, const RowSource& source, const Where::Budget& budget)
{
    using Type = Where::Node::Type;
    switch (node.type) {
    case Type::All:
        return true;
    case Type::And:
        return std::all_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Or:
        return std::any_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Nor:
        return std::none_of(node.children.begin(), node.children.end(),
            [&](const Where::Node& child) { return nodeHolds(child, source, budget); });
    case Type::Field: {
        ValueView value;
        const Column* column = nullptr;
        // An entry of columns may be null, for a field that has no column; the value then comes
        // from the record.
        if (source.columns && node.column >= 0 && static_cast<std::size_t>(node.column) < source.columns->size())
            column = (*source.columns)[static_cast<std::size_t>(node.column)];
        // A Complex cell does not hold its content, so the array, object or oversized text is read
        // from the record.
        if (column && (*column)[source.row].type != Cell::Type::Complex)
            value = viewOf((*column)[source.row]);
        else
            value = viewOf(valueAt(source.whole(), node.path, node.position));
        const bool dayField = isDateKind(node.rule);
        // The value is read once and then has to pass each condition of the field.
        return std::all_of(node.conditions.begin(), node.conditions.end(),
            [&](const Condition& c) { return conditionHolds(c, value, dayField, budget); });
    }
    }
    return false;
}

void collectPatterns(const Where::Node& node, std::vector<std::shared_ptr<TextPattern>>& patterns)
{
    for (const auto& c : node.conditions) {
        if (c.pattern)
            patterns.push_back(c.pattern);
    }
    for (const auto& child : node.children)
        collectPatterns(child, patterns);
}

// Lists the top-level fields of the tree once each and writes their index into the nodes, so
// columns handed to matches must follow the order of this list.
void collectFields(Where::Node& node, std::vector<std::string>& fields)
{
    if (node.type == Where::Node::Type::Field) {
        // A dotted path keeps the column -1 and is read from the record.
        if (node.path.find('.') != std::string::npos)
            return;
        const auto it = std::find(fields.begin(), fields.end(), node.path);
        // Taken before push_back, which may invalidate the iterator. For a new field the distance
        // is the size of the list, which is the index it is about to get: "a", "b", "a" give 0, 1,
        // 0.
        node.column = static_cast<int>(it - fields.begin());
        if (it == fields.end())
            fields.push_back(node.path);
        return;
    }
    for (auto& child : node.children)
        collectFields(child, fields);
}

} // namespace

// Matches each record until compile puts a tree in place. The lists are made empty and not left
// null, as the other methods use them without a test.
Where::Where()
    : root_(std::make_shared<Node>())
    , budget_(std::make_shared<Budget>(Budget{SearchBudget::forRequest()}))
    , fields_(std::make_shared<std::vector<std::string>>())
    , patterns_(std::make_shared<std::vector<std::shared_ptr<TextPattern>>>())
{
}

Where Where::compile(Model model, const Json& where)
{
    return compile(model, where, SearchBudget::forRequest());
}

Where Where::compile(Model model, const Json& where, const SearchBudget& budget)
{
    Where out;
    // Replaces the budget that the constructor took from the request with the one the caller gave.
    out.budget_ = std::make_shared<Budget>(Budget{budget});
    if (where.is_null())
        return out;
    Compiler compiler{schemaOf(model)};
    auto root = std::make_shared<Node>(compiler.clause(where, 0));
    // An empty query object keeps the tree from the constructor, so matchesAll is true for {} as
    // well as for null.
    if (!root->children.empty()) {
        auto fields = std::make_shared<std::vector<std::string>>();
        collectFields(*root, *fields);
        out.fields_ = std::move(fields);
        auto patterns = std::make_shared<std::vector<std::shared_ptr<TextPattern>>>();
        collectPatterns(*root, *patterns);
        out.patterns_ = std::move(patterns);
        // Moved in last, after collectFields has written the column indexes. Copies of the Where
        // share the tree from then on.
        out.root_ = std::move(root);
    }
    return out;
}

bool Where::matches(const Json& document) const
{
    // Comes before the test, so even a query that matches each record stops once the budget is
    // spent.
    budget_->tick();
    return nodeHolds(*root_, RowSource{&document}, *budget_);
}

// The columns stand in the order of fields(), and row is valid in each of them. The function is
// called only when a value cannot be taken from a column.
bool Where::matches(
    const std::function<const Json&()>& document, std::size_t row, const std::vector<const Column*>& columns) const
{
    budget_->tick();
    return nodeHolds(*root_, RowSource{nullptr, &document, row, &columns}, *budget_);
}

bool Where::matchesAll() const
{
    // Looks at the type of the root alone: {"$and": []} also holds for each record but gives false
    // here.
    return root_->type == Node::Type::All;
}

const std::vector<std::string>& Where::fields() const
{
    return *fields_;
}

bool Where::usesEngine() const
{
    return std::any_of(patterns_->begin(), patterns_->end(), [](const auto& p) { return p->usesEngine(); });
}

// ---- sort and paging ------------------------------------------------------------------------------------

std::vector<SortKey> parseSort(Model model, const Json* useSort)
{
    std::vector<SortKey> keys;
    const ModelSchema& schema = schemaOf(model);
    // Shared by both forms of input, so they go through the same checks. A ninth key is refused.
    auto add = [&](std::string path, int direction) {
        requireFieldPath(path);
        requireVisibleField(model, path, "Sorted");
        if (keys.size() >= kMaxSortKeys)
            throwValidation("Too Many Sort Fields");
        SortKey key{std::move(path), direction, std::nullopt};
        // Reads key.path and not path, which has been moved from.
        key.position = schema.position(key.path);
        keys.push_back(std::move(key));
    };
    if (!useSort || useSort->is_null())
        return keys;
    if (useSort->is_string()) {
        const std::string& text = useSort->get_ref<const std::string&>();
        std::size_t at = 0;
        while (at < text.size()) {
            // The last word has no space behind it; min turns the "not found" result into the end
            // of the text.
            const std::size_t end = std::min(text.find(' ', at), text.size());
            std::string token = text.substr(at, end - at);
            // Goes past the space, or one past the end after the last word, which ends the loop.
            // "-created name" gives created descending, then name ascending.
            at = end + 1;
            if (token.empty())
                continue;
            int direction = 1;
            // A sign without a name leaves an empty path, which the field check in add refuses.
            if (token.front() == '-' || token.front() == '+') {
                direction = token.front() == '-' ? -1 : 1;
                token.erase(0, 1);
            }
            add(std::move(token), direction);
        }
        return keys;
    }
    if (!useSort->is_object())
        throwValidation("Invalid Sort");
    // The keys are taken in the order in which the object yields them, and earlier ones weigh more
    // in the sort.
    for (auto it = useSort->begin(); it != useSort->end(); ++it) {
        const Json& v = it.value();
        int direction = 0;
        if (v.is_number()) {
            const double d = v.get<double>();
            // 0 marks a direction that was not understood and is refused below; 2 or 0.5 end there
            // as well.
            direction = d == 1 ? 1 : (d == -1 ? -1 : 0);
        } else if (v.is_string()) {
            const std::string& s = v.get_ref<const std::string&>();
            if (s == "asc" || s == "ascending" || s == "1")
                direction = 1;
            else if (s == "desc" || s == "descending" || s == "-1")
                direction = -1;
        }
        if (direction == 0)
            throwValidation("Invalid Sort");
        add(it.key(), direction);
    }
    return keys;
}

namespace {

// An absent or null value gives the fallback, while one that is present but not a whole number is
// an error.
std::int64_t wholeNumber(const Json* value, std::int64_t fallback, const char* what)
{
    if (!value || value->is_null())
        return fallback;
    double number = 0;
    if (value->is_number())
        number = value->get<double>();
    else if (!(value->is_string() && isNumericText(value->get<std::string>(), number)))
        throwValidation(std::string("Invalid ") + what);
    // Whole means by value and not by spelling: "2.0" gives 2 and 2.5 is refused.
    if (!std::isfinite(number) || std::floor(number) != number)
        throwValidation(std::string("Invalid ") + what);
    // Large values are cut to a billion and not refused. It has to happen before the cast, which
    // is undefined for a double outside the int64 range.
    if (number > 1.0e9)
        number = 1.0e9;
    if (number < -1.0e9)
        number = -1.0e9;
    return static_cast<std::int64_t>(number);
}

} // namespace

// How many sorted rows are needed to fill the pages up to and including this one: page 3 with
// limit 20 needs 60. No limit means all rows.
std::size_t Paging::rowsThrough() const
{
    constexpr auto kAll = std::numeric_limits<std::size_t>::max();
    if (limit <= 0 || page < 1)
        return kAll;
    const auto pages = static_cast<std::uint64_t>(page), rows = static_cast<std::uint64_t>(limit);
    // Dividing first finds an overflow before the multiplication could wrap. The limit is above 0
    // here, so the division is defined.
    return pages > kAll / rows ? kAll : static_cast<std::size_t>(pages * rows);
}

Paging parsePaging(const Json& body)
{
    Paging paging;
    // A missing limit becomes 0, which rowsThrough reads as no limit.
    paging.limit = wholeNumber(memberOf(body, "useLimit"), 0, "Limit");
    if (paging.limit < 0)
        throwValidation("Invalid Limit");
    // A page below 1 is raised to 1, unlike a negative limit, which is refused.
    paging.page = std::max<std::int64_t>(1, wholeNumber(memberOf(body, "usePage"), 1, "Page"));
    return paging;
}

} // namespace mivora::server
