// Decoding one page of visits (patients populated) as the server sends it, next to parsing the same bytes
// alone; the page size is the benchmarks' argument (1,000 and 10,000 visits). The anchors are parses of the
// reply alone: nlohmann::json (keys in a sorted map, the faster of the library's two trees), the client's own
// insertion-ordered tree, and simdjson's DOM parse plus a walk over every value (about the least a decode can
// cost). The ratios are printed after the table, measured apart from it in interleaved pairs (--pairs=N, 9; 0
// for none; --pair_min_time=S, 0.2 s a side): in each pair both cases run back to back in an order drawn at
// random. With --benchmark_format=json they go to the error stream. Each ratio is given in real time and in the
// process's processor time (all threads').

#include "appointment.h"
#include "basic_api_provider.h"
#include "page_reply.h"
#include "record_rows.h"

#include <mivora/process_heap.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <QCoreApplication>
#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#ifndef MIVORA_FIXTURES_DIR
#error "MIVORA_FIXTURES_DIR must be defined"
#endif

namespace {

using mivora::Json;

const int kPageSizes[] = {1000, 10000};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A 24-digit hex id, distinct per (salt, n).
std::string objectId(unsigned salt, unsigned n)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "65%06x64b2f0c1%08x", salt & 0xffffffu, n);
    return buf;
}

struct Page {
    std::string reply; // {"data":{"docs":[...],...},"message":...}
    std::string docs; // the docs array alone, as apiJsonHelper hands it to the decoder
};

const Page& page(int visits)
{
    static std::map<int, Page> pages;
    if (const auto it = pages.find(visits); it != pages.end())
        return it->second;
    const Page built = [visits] {
        const Json visit = Json::parse(readFile(MIVORA_FIXTURES_DIR "/appointment.json"));
        static const char* first[] = {"Rajinder", "Simran", "Gurpreet", "Harjit", "Manpreet", "Amit", "Sunita", "Ravi",
            "Kuldeep", "Jaspreet", "Neha", "Vikram"};
        static const char* last[]
            = {"Singh", "Kaur", "Sharma", "Verma", "Kumar", "Gill", "Sidhu", "Bansal", "Arora", "Grewal"};
        static const char* statuses[] = {"PENDING", "CHECKIN", "CABIN", "CHECKOUT"};
        static const char* entries[] = {"en", "case", "topd", "repeat", "old"};
        Json docs = Json::array();
        for (unsigned i = 0; i < static_cast<unsigned>(visits); ++i) {
            Json v = visit;
            v["_id"] = objectId(0xa1, i);
            v["checkInNumber"] = static_cast<std::int64_t>(i % 120 + 1);
            v["vialDays"] = static_cast<std::int64_t>(7 + i % 21);
            v["appStatus"] = statuses[i % 4];
            v["entryType"] = entries[i % 5];
            v["isPaymentDone"] = i % 3 != 0;
            v["appointTime"] = (i % 2 ? "10:" : "09:") + std::to_string(10 + i % 50);
            v["appointDate"] = "2026-03-" + std::to_string(10 + i % 18) + "T00:00:00.000Z";
            Json& p = v["patient"];
            p["_id"] = objectId(0xb2, i);
            p["regNo"] = "A-" + std::to_string(2000 + i);
            p["memberName"] = std::string(first[i % 12]) + " " + last[(i / 12) % 10];
            p["memberContact"] = std::to_string(9814000000ULL + i * 37);
            p["priceValue"] = 200.0 + (i % 5) * 50.0;
            p["discount"] = static_cast<double>(i % 4) * 25.0;
            p["memberRelatives"][0]["relativeName"] = std::string(first[(i + 5) % 12]) + " Rani";
            if (i % 7 == 0)
                v["cabinPosology"] = nullptr;
            docs.push_back(std::move(v));
        }
        Page out;
        out.docs = docs.dump();
        const Json reply = {{"data", {{"docs", std::move(docs)}, {"hasNextPage", true}, {"nextPage", 2}}},
            {"message", "Appointments fetched successfully"}};
        out.reply = reply.dump();
        // The coder must accept the page before anything is timed.
        if (mivora::decodeListStrict<mivora::Appointment>(out.docs).size() != static_cast<std::size_t>(visits))
            throw std::runtime_error("page does not decode");
        return out;
    }();
    return pages.emplace(visits, built).first->second;
}

int visitsOf(const benchmark::State& state)
{
    return static_cast<int>(state.range(0));
}

std::vector<QVariantMap> toRows(const std::vector<mivora::Appointment>& records)
{
    std::vector<QVariantMap> rows;
    rows.reserve(records.size());
    for (const auto& r : records)
        rows.push_back(r.toVariantMap());
    return rows;
}

// How many times the cases' bodies ran, warm runs included (printed with --count-runs).
long bodyRuns = 0;

// One run of a case's body. Never inlined: a callgrind run counts the instructions inside it alone
// (bench/decode_instructions.sh, --toggle-collect=*timedRun*).
template <class F> [[gnu::noinline]] void timedRun(F& body)
{
    body();
}

// A case at one page size: its body (one page's work) and the bytes it reads (0: none counted).
struct Case {
    std::function<void()> body;
    std::size_t bytes = 0;
};

using Maker = Case (*)(int visits);

// Parsing the docs text alone: the bytes the decoder is given.
Case parseDocs(int visits)
{
    const std::string& text = page(visits).docs;
    return {[&text] {
                Json parsed = Json::parse(text);
                benchmark::DoNotOptimize(parsed);
            },
        text.size()};
}

// The reply into nlohmann::json, whose objects are sorted maps (no insertion order kept).
Case plainParseReply(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                nlohmann::json parsed = nlohmann::json::parse(text);
                benchmark::DoNotOptimize(parsed);
            },
        text.size()};
}

// Every value of a simdjson DOM element, each read as its type (texts as views, numbers as numbers).
std::size_t walk(simdjson::dom::element element)
{
    switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: {
        std::size_t n = 1;
        for (simdjson::dom::element item : simdjson::dom::array(element))
            n += walk(item);
        return n;
    }
    case simdjson::dom::element_type::OBJECT: {
        std::size_t n = 1;
        for (simdjson::dom::key_value_pair field : simdjson::dom::object(element))
            n += field.key.size() + walk(field.value);
        return n;
    }
    case simdjson::dom::element_type::STRING:
        return std::string_view(element).size();
    case simdjson::dom::element_type::INT64:
        return static_cast<std::size_t>(int64_t(element) & 1);
    case simdjson::dom::element_type::UINT64:
        return static_cast<std::size_t>(uint64_t(element) & 1);
    case simdjson::dom::element_type::DOUBLE:
        return double(element) > 0 ? 1 : 0;
    case simdjson::dom::element_type::BOOL:
        return bool(element) ? 1 : 0;
    case simdjson::dom::element_type::NULL_VALUE:
        return 1;
    }
    return 0;
}

// The reply through simdjson's DOM parser, then every value read once.
Case simdjsonWalkReply(int visits)
{
    struct Parse {
        simdjson::padded_string padded;
        simdjson::dom::parser parser;
    };
    const std::string& text = page(visits).reply;
    auto parse = std::make_shared<Parse>();
    parse->padded = simdjson::padded_string(text);
    simdjson::dom::element root;
    if (parse->parser.parse(parse->padded).get(root) != simdjson::SUCCESS)
        throw std::runtime_error("simdjson refused the page");
    return {[parse] {
                simdjson::dom::element root;
                if (parse->parser.parse(parse->padded).get(root) == simdjson::SUCCESS)
                    benchmark::DoNotOptimize(walk(root));
            },
        text.size()};
}

// The whole reply into the client's tree (insertion-ordered objects): what the older roads parsed first.
Case parseReply(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                Json parsed = Json::parse(text);
                benchmark::DoNotOptimize(parsed);
            },
        text.size()};
}

// The docs text to records by the strict coder (a parse tree, then the records).
Case decodeRecords(int visits)
{
    const std::string& text = page(visits).docs;
    return {[&text] {
                auto records = mivora::decodeListStrict<mivora::Appointment>(text);
                benchmark::DoNotOptimize(records);
            },
        text.size()};
}

// The docs text to records by the strict coder and on to variant rows.
Case decodeRows(int visits)
{
    const std::string& text = page(visits).docs;
    return {[&text] {
                auto rows = toRows(mivora::decodeListStrict<mivora::Appointment>(text));
                benchmark::DoNotOptimize(rows);
            },
        text.size()};
}

// Only the rows from decoded records.
Case rowsOnly(int visits)
{
    auto records = std::make_shared<const std::vector<mivora::Appointment>>(
        mivora::appointment::appointmentFromJson(page(visits).docs));
    return {[records] {
        auto rows = toRows(*records);
        benchmark::DoNotOptimize(rows);
    }};
}

// The reply text as the list did it before it was read in one pass: parse the reply, "data"."docs" written
// back as text, then the strict coder parses that again.
Case replyThroughHelper(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                const Json reply = Json::parse(text);
                auto records = api_utils::apiJsonHelper(&mivora::decodeListStrict<mivora::Appointment>, reply);
                benchmark::DoNotOptimize(records);
            },
        text.size()};
}

// As above, on to variant rows.
Case replyThroughHelperRows(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                const Json reply = Json::parse(text);
                auto rows = toRows(api_utils::apiJsonHelper(&mivora::decodeListStrict<mivora::Appointment>, reply));
                benchmark::DoNotOptimize(rows);
            },
        text.size()};
}

// The reply's bytes to the page, in one pass, as the list reads it off the window's thread.
Case replyToPage(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                DecodedPage decoded = page_reply::read<mivora::Appointment>(text);
                benchmark::DoNotOptimize(decoded);
            },
        text.size()};
}

// The reply's bytes to list rows: the page read in one pass and handed to the list's rows.
Case replyToListRows(int visits)
{
    const std::string& text = page(visits).reply;
    return {[&text] {
                RecordListModel<mivora::Appointment> rows;
                DecodedPage decoded = page_reply::read<mivora::Appointment>(text);
                rows.appendDecoded(decoded);
                benchmark::DoNotOptimize(rows.count());
            },
        text.size()};
}

// apiJsonHelper alone on an already parsed reply (its share of the above).
Case helperOnParsedReply(int visits)
{
    auto reply = std::make_shared<const Json>(Json::parse(page(visits).reply));
    return {[reply] {
        auto records = api_utils::apiJsonHelper(mivora::appointment::appointmentFromJson, *reply);
        benchmark::DoNotOptimize(records);
    }};
}

// A case under Google Benchmark: its body run once untimed, so nothing the first run allocates (a parser's
// buffers, the allocator's arenas, the pages of a large reply) is timed, then timed.
void runCase(benchmark::State& state, Maker make)
{
    Case made;
    try {
        made = make(visitsOf(state));
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    timedRun(made.body);
    ++bodyRuns;
    for (auto _ : state) {
        timedRun(made.body);
        ++bodyRuns;
    }
    if (made.bytes > 0)
        state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * made.bytes));
    state.counters["visits"] = static_cast<double>(visitsOf(state));
}

// A loaded page's rows cleared, as a list's reset does on the window's thread before it asks for the next page:
// the page's records freed (the page is read and added untimed).
void BM_ClearListRows(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    RecordListModel<mivora::Appointment> rows;
    for (auto _ : state) {
        state.PauseTiming();
        DecodedPage decoded = page_reply::read<mivora::Appointment>(text);
        rows.appendDecoded(decoded);
        state.ResumeTiming();
        rows.clear();
    }
    state.counters["visits"] = static_cast<double>(visitsOf(state));
}

// Every case by name, in the order they run.
const std::pair<const char*, Maker> kCases[] = {
    {"ordered_json_parse_docs", parseDocs},
    {"nlohmann_json_parse_reply", plainParseReply},
    {"simdjson_dom_walk_reply", simdjsonWalkReply},
    {"ordered_json_parse_reply", parseReply},
    {"strict_docs_to_records", decodeRecords},
    {"strict_docs_to_rows", decodeRows},
    {"records_to_variant_rows", rowsOnly},
    {"tree_reply_to_records", replyThroughHelper},
    {"tree_reply_to_rows", replyThroughHelperRows},
    {"tree_helper_on_parsed_reply", helperOnParsedReply},
    {"reply_to_page", replyToPage},
    {"reply_to_list_rows", replyToListRows},
};

// Every case at both page sizes, in milliseconds, its iterations set by real time and the process's processor
// time (all threads') measured beside it; registered in this order, which is the order they run in.
void registerCases()
{
    const auto add = [](benchmark::internal::Benchmark* bench) {
        bench->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime()->Arg(1000)->Arg(10000);
    };
    for (const auto& [name, make] : kCases)
        add(benchmark::RegisterBenchmark(name, runCase, make));
    add(benchmark::RegisterBenchmark("list_rows_clear", BM_ClearListRows));
}

// With JSON on standard output the ratios go to the error stream, so the output stays one JSON document.
FILE* ratioOut = stdout;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Instructions per page by case ("reply_to_list_rows/1000"), from --instructions=FILE: lines "<case> <count>"
// as bench/decode_instructions.sh writes them.
std::map<std::string, double> instructionsPerPage;

void readInstructions(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string name;
    double count = 0;
    while (in >> name >> count)
        instructionsPerPage[name] = count;
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

Case makeCase(const std::string& name)
{
    const auto slash = name.find('/');
    const std::string base = name.substr(0, slash);
    for (const auto& [caseName, make] : kCases) {
        if (base == caseName)
            return make(std::stoi(name.substr(slash + 1)));
    }
    throw std::runtime_error("no case " + name);
}

// Real and processor (all threads') milliseconds per page.
struct Timing {
    double realMs = 0;
    double cpuMs = 0;
};

// One side of a pair: the case made (it lives only for its side: a simdjson parser's buffers for a large page
// slowed the other side's decode severalfold), its body warmed by one untimed run, then run until `minSeconds`
// of real time have passed.
Timing timeSide(const std::string& name, double minSeconds)
{
    auto body = makeCase(name).body;
    timedRun(body);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    long runs = 0;
    double elapsed = 0;
    do {
        timedRun(body);
        ++runs;
        elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } while (elapsed < minSeconds);
    return {elapsed * 1000 / static_cast<double>(runs),
        (processCpuSeconds() - cpuStart) * 1000 / static_cast<double>(runs)};
}

// A ratio of two cases ("<case>/<visits>"), measured in pairs: in each pair both are timed back to back, in an
// order drawn at random, so the two figures of a pair share the machine's moment.
struct Ratio {
    std::string what;
    std::string num;
    std::string den;
};

// One measure of a ratio: each side's median over the pairs, the median of the pairs' own ratios and their range.
void printPairs(const char* measure, const std::vector<double>& num, const std::vector<double>& den)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < num.size(); ++i)
        ratios.push_back(num[i] / den[i]);
    std::sort(ratios.begin(), ratios.end());
    std::fprintf(ratioOut, "%s %8.2f ms / %8.2f ms = %.2fx (pairs %.2f-%.2fx)", measure, median(num), median(den),
        median(ratios), ratios.front(), ratios.back());
}

void printRatio(const Ratio& ratio, int pairs, double minSeconds, std::mt19937& order)
{
    std::fprintf(ratioOut, "%-46s ", ratio.what.c_str());
    std::vector<double> numReal, denReal, numCpu, denCpu;
    try {
        for (int i = 0; i < pairs; ++i) {
            Timing a;
            Timing b;
            if (order() % 2) {
                a = timeSide(ratio.num, minSeconds);
                b = timeSide(ratio.den, minSeconds);
            } else {
                b = timeSide(ratio.den, minSeconds);
                a = timeSide(ratio.num, minSeconds);
            }
            numReal.push_back(a.realMs);
            denReal.push_back(b.realMs);
            numCpu.push_back(a.cpuMs);
            denCpu.push_back(b.cpuMs);
        }
    } catch (const std::exception& error) {
        std::fprintf(ratioOut, "no runs (%s)\n", error.what());
        return;
    }
    printPairs("real", numReal, denReal);
    std::fprintf(ratioOut, "; ");
    printPairs("cpu", numCpu, denCpu);
    const auto ni = instructionsPerPage.find(ratio.num);
    const auto di = instructionsPerPage.find(ratio.den);
    if (ni != instructionsPerPage.end() && di != instructionsPerPage.end() && di->second > 0)
        std::fprintf(ratioOut, "; instructions %.1f M / %.1f M = %.2fx", ni->second / 1e6, di->second / 1e6,
            ni->second / di->second);
    std::fprintf(ratioOut, "\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // QVariant and the banner need no more than this
    // The heap as the application's engine sets it up.
    mivora::engine::prepareHeap();
    // The bench's own flags, taken out before Google Benchmark reads the rest.
    bool countRuns = false;
    int pairs = 9;
    double pairSeconds = 0.2;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--count-runs")
            countRuns = true;
        else if (arg.starts_with("--instructions="))
            readInstructions(std::string(arg.substr(std::string_view("--instructions=").size())));
        else if (arg.starts_with("--pairs="))
            pairs = std::max(0, std::atoi(argv[i] + std::string_view("--pairs=").size()));
        else if (arg.starts_with("--pair_min_time="))
            pairSeconds = std::max(0.0, std::atof(argv[i] + std::string_view("--pair_min_time=").size()));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    const bool json = std::any_of(
        argv + 1, argv + argc, [](const char* arg) { return std::string_view(arg) == "--benchmark_format=json"; });
    registerCases();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Pages are made before anything is timed; a count of instructions makes only the page it uses, when its
    // case first asks for it (outside the counted runs).
    if (!countRuns) {
        for (const int visits : kPageSizes)
            page(visits);
    }
    if (json) {
        ratioOut = stderr;
        benchmark::JSONReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::ConsoleReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    if (countRuns) {
        std::fprintf(stderr, "runs %ld\n", bodyRuns);
        return 0;
    }
    if (pairs == 0)
        return 0;
    std::mt19937 order(std::random_device{}());
    std::fprintf(ratioOut,
        "\nRatios from %d interleaved pairs each: in a pair both cases are timed back to back (each warmed by one "
        "untimed run, then run for %.2f s), in an order drawn at random; the ms figures are each case's median "
        "over the pairs, the ratio the median of the pairs' own ratios, with their range.\n",
        pairs, pairSeconds);
    for (const int visits : kPageSizes) {
        std::string n = "/";
        n += std::to_string(visits);
        std::fprintf(ratioOut, "\nPer page of %d visits:\n", visits);
        const Ratio ratios[] = {
            {"list rows / nlohmann::json parse", "reply_to_list_rows" + n, "nlohmann_json_parse_reply" + n},
            {"list rows / simdjson DOM parse + walk", "reply_to_list_rows" + n, "simdjson_dom_walk_reply" + n},
            {"page / nlohmann::json parse", "reply_to_page" + n, "nlohmann_json_parse_reply" + n},
            {"page / simdjson DOM parse + walk", "reply_to_page" + n, "simdjson_dom_walk_reply" + n},
            {"ordered tree parse / nlohmann::json parse", "ordered_json_parse_reply" + n,
                "nlohmann_json_parse_reply" + n},
            {"strict records / ordered tree parse (docs text)", "strict_docs_to_records" + n,
                "ordered_json_parse_docs" + n},
            {"older road rows / nlohmann::json parse", "tree_reply_to_rows" + n, "nlohmann_json_parse_reply" + n},
        };
        for (const Ratio& ratio : ratios)
            printRatio(ratio, pairs, pairSeconds, order);
    }
    std::fprintf(ratioOut, "\nGrowth from 1,000 to 10,000 visits (linear: about 10x):\n");
    printRatio({"nlohmann::json parse", "nlohmann_json_parse_reply/10000", "nlohmann_json_parse_reply/1000"}, pairs,
        pairSeconds, order);
    printRatio({"simdjson DOM parse + walk", "simdjson_dom_walk_reply/10000", "simdjson_dom_walk_reply/1000"}, pairs,
        pairSeconds, order);
    printRatio({"page", "reply_to_page/10000", "reply_to_page/1000"}, pairs, pairSeconds, order);
    printRatio({"list rows", "reply_to_list_rows/10000", "reply_to_list_rows/1000"}, pairs, pairSeconds, order);
    return 0;
}
