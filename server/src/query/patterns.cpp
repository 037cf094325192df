/*
 * Turns a search pattern into a PCRE2 program and tests texts against it within a time budget.
 * TextPattern::compile scans the shape of the pattern, compiles it to machine code and keeps its
 * plain text too when it has no operator, so that matches can bypass the engine for ASCII texts.
 * Matching uses one set of PCRE2 objects per thread, which carries the limits of a single match. A
 * RequestScope puts a deadline into thread-local state, SearchBudget::forRequest picks it up on
 * the same thread, and OwnWork guards move it on by time they measure.
 */
#include "query/query.h"

#include "base/api_error.h"

// Must stand before the PCRE2 header: 8 makes the unsuffixed pcre2 names mean the byte versions,
// which fit std::string.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <new>
#include <thread>

namespace mivora::server {

namespace {

constexpr auto kSearchBudget = std::chrono::milliseconds(2000);
// Bounded repeats above this count are refused: one of them is one step of the engine, however long it runs.
constexpr long long kMaxRepeatCount = 100;

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
// pass as below 0x80.
bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Independent of the locale, and bytes from 0x80 up come back unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only the haystack is folded here, so the needle must already be in lower case, as compile
// prepares it.
bool containsCaseless(std::string_view haystack, std::string_view needle)
{
    if (needle.empty())
        return true;
    // Must come before the subtraction below, which is unsigned and would wrap for a longer
    // needle.
    if (needle.size() > haystack.size())
        return false;
    const char first = needle.front();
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
        // More than six digits are not converted but replaced by 101, just above the limit, so
        // atoll is not handed a number out of its range.
        long long low
            = minDigits > 6 ? kMaxRepeatCount + 1 : std::atoll(std::string(p.substr(minStart, minDigits)).c_str());
        long long high = low;
        if (j < p.size() && p[j] == ',') {
            ++j;
            const std::size_t maxStart = j;
            while (j < p.size() && std::isdigit(static_cast<unsigned char>(p[j])))
                ++j;
            const std::size_t maxDigits = j - maxStart;
            // An open end as in "{2,}" is kept as -1, which the choice of kind below reads as more
            // than once.
            high = maxDigits == 0 ? -1
                : maxDigits > 6   ? kMaxRepeatCount + 1
                                  : std::atoll(std::string(p.substr(maxStart, maxDigits)).c_str());
        }
        // Tested before the limit, so an unclosed "{200" counts as text and is not refused.
        if (j >= p.size() || p[j] != '}')
            return 0;
        if (low > kMaxRepeatCount || high > kMaxRepeatCount)
            throwValidation("Search Pattern Too Complex");
        // "{1}" and "{0,1}" give 1; "{3}", "{0,5}" and "{2,}" give 2.
        kind = (high < 0 || high > 1) ? 2 : 1;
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
    // What the body of one open group has shown so far, including what it took over from groups
    // closed inside it.
    struct Frame {
        bool repeats = false;
        bool alternates = false;
    };
    // The first frame stands for the level outside the groups, so back() is valid throughout and a
    // size of 1 means that no group is open.
    std::vector<Frame> stack(1);
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        if (c == '\\') {
            if (i + 1 >= p.size())
                return; // left to the engine, which refuses it
            const char d = p[i + 1];
            if ((d >= '1' && d <= '9') || d == 'g' || d == 'k')
                refusePattern();
            if (d == 'Q') {
                // Text between \Q and \E is literal, so its brackets and stars must not be
                // counted. Without \E the quote runs to the end of the pattern.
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
            // A ']' right after '[' or '[^' is a member of the class and does not close it, as in
            // "[]a]".
            if (j < p.size() && p[j] == ']')
                ++j;
            while (j < p.size() && p[j] != ']') {
                if (p[j] == '\\') {
                    j += 2;
                } else if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
                    // A named class such as [:alpha:] brings its own ']', which must not end the
                    // outer class.
                    const std::size_t end = p.find(":]", j + 2);
                    j = end == std::string_view::npos ? p.size() : end + 2;
                } else {
                    ++j;
                }
            }
            // Operators inside a class are plain characters and are passed over; a quantifier
            // behind it is met on the next turn. For an unclosed class i lands past the end, which
            // ends the loop.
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
                    // A comment group ends at the first ')' and pushes no frame, so that
                    // parenthesis must be consumed here.
                    const std::size_t end = p.find(')', j);
                    i = end == std::string_view::npos ? p.size() : end + 1;
                    continue;
                }
                if (k == 'C' || k == 'R' || k == '&' || k == '+' || k == '-'
                    || std::isdigit(static_cast<unsigned char>(k))
                    || (k == 'P' && j + 1 < p.size() && (p[j + 1] == '>' || p[j + 1] == '=')))
                    refusePattern();
                // With the P passed over, "(?P<name>" is read by the same branch as "(?<name>".
                if (k == 'P')
                    ++j;
                if (j < p.size() && (p[j] == '<' || p[j] == '\'')) {
                    ++j;
                    // "(?<=" and "(?<!" are lookbehinds; other text after '<' is read as a group
                    // name.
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
                    // Option letters, as in "(?i)" or "(?i:". The short form also gets a frame,
                    // which its own ')' removes again.
                    while (
                        j < p.size() && (std::isalpha(static_cast<unsigned char>(p[j])) || p[j] == '^' || p[j] == '-'))
                        ++j;
                    if (j < p.size() && p[j] == ':')
                        ++j;
                }
            }
            // Scanning goes on behind the group's header, so that the '?' in "(?:" is not taken
            // for a quantifier.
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
            const int repeat = quantifierAt(p, i + 1, length);
            // "(a+)*" and "(a|b)+" are refused because the repeated body can match one text in
            // many ways. "(ab)+" passes, and so does "(a+)?", which runs its body at most once.
            if (repeat == 2 && (inner.repeats || inner.alternates))
                refusePattern();
            // The outer group takes over what the inner one showed: in "((a+)b)*" the repeat of
            // "a+" reaches the outer frame, and the final star is refused.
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
        // Even a single '?' marks the frame, so "(a?)*" is refused when its group closes.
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
            // A backslash before a letter or digit has a meaning of its own, as in \d or \b,
            // whereas "\." is just a dot.
            if (std::isalnum(static_cast<unsigned char>(d)) || static_cast<unsigned char>(d) >= 0x80 || d == ' ')
                return std::nullopt;
            out += d;
            ++i;
            continue;
        }
        // A lone ']' or '}' also ends the attempt; the pattern then simply runs through the
        // engine.
        if (std::string_view(".^$|?*+()[]{}").find(c) != std::string_view::npos)
            return std::nullopt;
        out += c;
    }
    return out;
}

} // namespace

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
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;

    ThreadMatcher()
    {
        // One pair of offsets is enough because only the return code is used. When a pattern with
        // groups matches, PCRE2 then returns 0 to say that the pairs did not fit.
        data = pcre2_match_data_create(1, nullptr);
        context = pcre2_match_context_create(nullptr);
        stack = pcre2_jit_stack_create(32 * 1024, 512 * 1024, nullptr);
        if (!data || !context)
            throw std::bad_alloc();
        pcre2_set_match_limit(context, kMatchLimit);
        pcre2_set_depth_limit(context, kDepthLimit);
        pcre2_set_heap_limit(context, kHeapLimitKiB);
        // Matching also works without this stack: PCRE2 then runs its machine code on a default
        // one of 32 KiB.
        if (stack)
            pcre2_jit_stack_assign(context, nullptr, stack);
    }
    ~ThreadMatcher()
    {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    // A copy would free the same PCRE2 objects a second time.
    ThreadMatcher(const ThreadMatcher&) = delete;
    ThreadMatcher& operator=(const ThreadMatcher&) = delete;
};

// Built on the first use in a thread and freed when the thread ends. No lock is needed, as no two
// threads share one.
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

    // The code is still null when pcre2_compile refused the pattern; freeing null does nothing.
    ~Engine() { pcre2_code_free(code); }
};

SearchBudget::SearchBudget()
    : deadline_(std::chrono::steady_clock::now() + kSearchBudget)
{
}

SearchBudget::SearchBudget(std::chrono::steady_clock::time_point deadline)
    : deadline_(deadline)
{
}

// The counter is shared and not copied, so own work that ends after this budget was made still
// extends it.
SearchBudget::SearchBudget(std::chrono::steady_clock::time_point deadline, std::shared_ptr<const Excused> excused)
    : deadline_(deadline)
    , excused_(std::move(excused))
{
}

SearchBudget SearchBudget::unbounded()
{
    return SearchBudget(std::chrono::steady_clock::time_point::max());
}

bool SearchBudget::expired() const
{
    // Must precede the sum below: adding to the largest time point would overflow.
    if (deadline_ == std::chrono::steady_clock::time_point::max())
        return false;
    const auto excused = std::chrono::steady_clock::duration(excused_ ? excused_->load() : 0);
    return std::chrono::steady_clock::now() > deadline_ + excused;
}

void SearchBudget::check() const
{
    if (expired())
        throwLimit("Search Too Complex");
}

namespace {

// Empty outside a RequestScope, which is how forRequest tells the two cases apart.
thread_local std::optional<std::chrono::steady_clock::time_point> requestDeadline;
// The own work of the request running on this thread, and how deep in own work this thread is.
thread_local std::shared_ptr<std::atomic<std::chrono::steady_clock::rep>> requestExcused;
thread_local int ownWorkDepth = 0;
// What of the request's own work (other than opening a clinic) may still move its deadline on.
thread_local std::chrono::steady_clock::duration ownWorkLeft{0};
// Shared by the threads and read when a scope opens, so a new value leaves running requests alone.
std::atomic<std::chrono::milliseconds::rep> requestBudgetMs{kSearchBudget.count()};
std::atomic<std::chrono::milliseconds::rep> ownWorkDelayMs{0};

} // namespace

void SearchBudget::setRequestBudget(std::chrono::milliseconds budget)
{
    requestBudgetMs = budget.count();
}

void SearchBudget::setOwnWorkDelay(std::chrono::milliseconds delay)
{
    ownWorkDelayMs = delay.count();
}

// Without a scope on this thread each call starts a fresh budget of 2000 ms.
SearchBudget SearchBudget::forRequest()
{
    return requestDeadline ? SearchBudget(*requestDeadline, requestExcused) : SearchBudget();
}

// Belongs on one thread, one scope at a time: the destructor clears the thread's values and does
// not bring back earlier ones.
SearchBudget::RequestScope::RequestScope()
{
    const std::chrono::milliseconds budget(requestBudgetMs.load());
    requestDeadline = std::chrono::steady_clock::now() + budget;
    // A new counter for each request, so that budgets kept from an earlier one are not moved by
    // this one's work.
    requestExcused = std::make_shared<Excused>(0);
    ownWorkLeft = budget * kOwnWorkBudgets;
}

SearchBudget::RequestScope::~RequestScope()
{
    requestDeadline.reset();
    requestExcused.reset();
}

// Only the outermost guard of a thread takes the time; a nested one would count the same span
// twice.
SearchBudget::OwnWork::OwnWork(Kind kind)
    : kind_(kind)
    , outermost_(ownWorkDepth++ == 0)
{
    if (outermost_)
        started_ = std::chrono::steady_clock::now();
}

SearchBudget::OwnWork::~OwnWork()
{
    --ownWorkDepth;
    if (!outermost_)
        return;
    // Slept before the clock is read, so the delay counts as own work.
    if (const auto delay = ownWorkDelayMs.load(); delay > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (!requestExcused)
        return;
    auto excused = std::chrono::steady_clock::now() - started_;
    // This kind draws on a limited allowance: with 300 ms left, 500 ms of work excuses 300, and
    // later work of the kind excuses nothing. Other kinds are excused in full.
    if (kind_ == Kind::Made) {
        excused = std::min(excused, ownWorkLeft);
        ownWorkLeft -= excused;
    }
    requestExcused->fetch_add(excused.count());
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
    checkPatternShape(pattern);
    auto engine = std::make_shared<Engine>();
    int error = 0;
    PCRE2_SIZE offset = 0;
    // The length is passed, so a zero byte is part of the pattern. UTF mode makes '.' take a whole
    // character, and \C, which could split one, is refused.
    engine->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
        flags | PCRE2_UTF | PCRE2_NEVER_BACKSLASH_C, &error, &offset, nullptr);
    if (!engine->code)
        throwValidation("Invalid Search Pattern");
    // Also fails where the PCRE2 library has no JIT support; then even plain patterns are refused.
    if (pcre2_jit_compile(engine->code, PCRE2_JIT_COMPLETE) != 0)
        throwValidation("Search Pattern Too Complex");
    out.engine_ = std::move(engine);
    // The engine is kept beside the literal, because a subject with other characters still needs
    // it: caseless "k" also matches the Kelvin sign, which a byte comparison would miss.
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
    if (asciiLiteral_ && isAscii(subject)) {
        return caseless_ ? containsCaseless(subject, literal_) : subject.find(literal_) != std::string_view::npos;
    }
    if (subject.size() > kLongSubject)
        budget.check();
    ThreadMatcher& matcher = threadMatcher();
    const int rc = pcre2_match(engine_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
        matcher.data, matcher.context);
    // A limit hit, or text that is not UTF-8, is no match.
    return rc >= 0;
}

} // namespace mivora::server
