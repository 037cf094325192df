// Decoding one page of visits (patients populated) as the server sends it, next to parsing the same bytes
// alone; the page size is the benchmarks' argument (1,000 and 10,000 visits). The anchors are parses of the
// reply alone: nlohmann::json (keys in a sorted map, the faster of the library's two trees), the client's own
// insertion-ordered tree, and simdjson's DOM parse plus a walk over every value (about the least a decode can
// cost). The ratios are printed after the table: with --benchmark_repetitions the median with the min and max
// of the repetitions; with --benchmark_format=json they go to the error stream. Each ratio is given in real time
// and in the process's processor time (all threads').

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
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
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

// Every repetition's real time per page, and the process's processor time per page (every thread's), by
// benchmark.
std::map<std::string, std::vector<double>> msPerPage;
std::map<std::string, std::vector<double>> cpuMsPerPage;

// How many times the cases' bodies ran, warm runs included (printed with --count-runs).
long bodyRuns = 0;

// One run of a case's body. Never inlined: a callgrind run counts the instructions inside it alone
// (bench/decode_instructions.sh, --toggle-collect=*timedRun*).
template <class F> [[gnu::noinline]] void timedRun(F& body)
{
    body();
}

// Runs `body` once untimed, so nothing the first run allocates (a parser's buffers, the allocator's arenas, the
// pages of a large reply) is timed, then times it.
template <class F> void timeWarm(benchmark::State& state, F&& body)
{
    timedRun(body);
    ++bodyRuns;
    for (auto _ : state) {
        timedRun(body);
        ++bodyRuns;
    }
}

void finish(benchmark::State& state, const std::string& text)
{
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["visits"] = static_cast<double>(visitsOf(state));
}

// Parsing the docs text alone: the bytes the decoder is given.
void BM_ParseDocs(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).docs;
    timeWarm(state, [&] {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    });
    finish(state, text);
}

// The reply into nlohmann::json, whose objects are sorted maps (no insertion order kept).
void BM_PlainParseReply(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        nlohmann::json parsed = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(parsed);
    });
    finish(state, text);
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
void BM_SimdjsonWalkReply(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    const simdjson::padded_string padded(text);
    simdjson::dom::parser parser;
    timeWarm(state, [&] {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) {
            state.SkipWithError("simdjson refused the page");
            return;
        }
        benchmark::DoNotOptimize(walk(root));
    });
    finish(state, text);
}

// The whole reply into the client's tree (insertion-ordered objects): what the older roads parsed first.
void BM_ParseReply(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        Json parsed = Json::parse(text);
        benchmark::DoNotOptimize(parsed);
    });
    finish(state, text);
}

// The docs text to records by the strict coder (a parse tree, then the records).
void BM_DecodeRecords(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).docs;
    timeWarm(state, [&] {
        auto records = mivora::decodeListStrict<mivora::Appointment>(text);
        benchmark::DoNotOptimize(records);
    });
    finish(state, text);
}

// The docs text to records by the strict coder and on to variant rows.
void BM_DecodeRows(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).docs;
    timeWarm(state, [&] {
        auto rows = toRows(mivora::decodeListStrict<mivora::Appointment>(text));
        benchmark::DoNotOptimize(rows);
    });
    finish(state, text);
}

// Only the rows from decoded records.
void BM_RowsOnly(benchmark::State& state)
{
    const auto records = mivora::appointment::appointmentFromJson(page(visitsOf(state)).docs);
    timeWarm(state, [&] {
        auto rows = toRows(records);
        benchmark::DoNotOptimize(rows);
    });
    state.counters["visits"] = static_cast<double>(visitsOf(state));
}

// The reply text as the list did it before it was read in one pass: parse the reply, "data"."docs" written
// back as text, then the strict coder parses that again.
void BM_ReplyThroughHelper(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        const Json reply = Json::parse(text);
        auto records = api_utils::apiJsonHelper(&mivora::decodeListStrict<mivora::Appointment>, reply);
        benchmark::DoNotOptimize(records);
    });
    finish(state, text);
}

// As above, on to variant rows.
void BM_ReplyThroughHelperRows(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        const Json reply = Json::parse(text);
        auto rows = toRows(api_utils::apiJsonHelper(&mivora::decodeListStrict<mivora::Appointment>, reply));
        benchmark::DoNotOptimize(rows);
    });
    finish(state, text);
}

// The reply's bytes to the page, in one pass, as the list reads it off the window's thread.
void BM_ReplyToPage(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        DecodedPage decoded = page_reply::read<mivora::Appointment>(text);
        benchmark::DoNotOptimize(decoded);
    });
    finish(state, text);
}

// The reply's bytes to list rows: the page read in one pass and handed to the list's rows.
void BM_ReplyToListRows(benchmark::State& state)
{
    const std::string& text = page(visitsOf(state)).reply;
    timeWarm(state, [&] {
        RecordListModel<mivora::Appointment> rows;
        DecodedPage decoded = page_reply::read<mivora::Appointment>(text);
        rows.appendDecoded(decoded);
        benchmark::DoNotOptimize(rows.count());
    });
    finish(state, text);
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

// apiJsonHelper alone on an already parsed reply (its share of the above).
void BM_HelperOnParsedReply(benchmark::State& state)
{
    const Json reply = Json::parse(page(visitsOf(state)).reply);
    timeWarm(state, [&] {
        auto records = api_utils::apiJsonHelper(mivora::appointment::appointmentFromJson, reply);
        benchmark::DoNotOptimize(records);
    });
    state.counters["visits"] = static_cast<double>(visitsOf(state));
}

// Every case at both page sizes, in milliseconds, its iterations set by real time and the process's processor
// time (all threads') measured beside it; registered in this order, which is the order they run in.
void registerCases()
{
    const std::pair<const char*, void (*)(benchmark::State&)> cases[] = {
        {"ordered_json_parse_docs", BM_ParseDocs},
        {"nlohmann_json_parse_reply", BM_PlainParseReply},
        {"simdjson_dom_walk_reply", BM_SimdjsonWalkReply},
        {"ordered_json_parse_reply", BM_ParseReply},
        {"strict_docs_to_records", BM_DecodeRecords},
        {"strict_docs_to_rows", BM_DecodeRows},
        {"records_to_variant_rows", BM_RowsOnly},
        {"tree_reply_to_records", BM_ReplyThroughHelper},
        {"tree_reply_to_rows", BM_ReplyThroughHelperRows},
        {"tree_helper_on_parsed_reply", BM_HelperOnParsedReply},
        {"reply_to_page", BM_ReplyToPage},
        {"reply_to_list_rows", BM_ReplyToListRows},
        {"list_rows_clear", BM_ClearListRows},
    };
    for (const auto& [name, body] : cases) {
        benchmark::RegisterBenchmark(name, body)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Arg(1000)
            ->Arg(10000);
    }
}

// Collects each run's real time per page so the ratios can be printed after the table, in the table's own
// format (the console's or JSON).
template <class Base> class RatioReporter : public Base {
public:
    using Run = benchmark::BenchmarkReporter::Run;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        Base::ReportRuns(runs);
        // Times are in ms (every benchmark is set so); each repetition is kept.
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            msPerPage[name].push_back(run.GetAdjustedRealTime());
            cpuMsPerPage[name].push_back(run.GetAdjustedCPUTime());
        }
    }
};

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

// The medians' ratio of one measure, and the ratio's range over the repetitions taken in turn (repetition i of
// one over repetition i of the other: they ran close together); false when either case has no runs.
bool printMeasure(const std::map<std::string, std::vector<double>>& perPage, const char* measure,
    const std::string& num, const std::string& den)
{
    const auto n = perPage.find(num);
    const auto d = perPage.find(den);
    if (n == perPage.end() || d == perPage.end() || n->second.empty() || d->second.empty())
        return false;
    const double nm = median(n->second), dm = median(d->second);
    if (dm <= 0)
        return false;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(n->second.size(), d->second.size()); ++i)
        ratios.push_back(n->second[i] / d->second[i]);
    std::sort(ratios.begin(), ratios.end());
    std::fprintf(ratioOut, "%s %8.2f ms / %8.2f ms = %.2fx (%.2f-%.2fx, %zu runs)", measure, nm, dm, nm / dm,
        ratios.front(), ratios.back(), ratios.size());
    return true;
}

// The ratio in real time and in the process's processor time (work moved to other threads takes less of the
// one and more of the other); beside them the ratio of the instructions per page when they were given.
void printRatio(const std::string& what, const std::string& num, const std::string& den)
{
    if (!msPerPage.contains(num) || !msPerPage.contains(den))
        return;
    std::fprintf(ratioOut, "%-46s ", what.c_str());
    if (!printMeasure(msPerPage, "real", num, den)) {
        std::fprintf(ratioOut, "no runs\n");
        return;
    }
    std::fprintf(ratioOut, "; ");
    printMeasure(cpuMsPerPage, "cpu", num, den);
    const auto ni = instructionsPerPage.find(num);
    const auto di = instructionsPerPage.find(den);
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
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--count-runs")
            countRuns = true;
        else if (arg.starts_with("--instructions="))
            readInstructions(std::string(arg.substr(std::string_view("--instructions=").size())));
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
        RatioReporter<benchmark::JSONReporter> reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        RatioReporter<benchmark::ConsoleReporter> reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    }
    benchmark::Shutdown();
    if (countRuns)
        std::fprintf(stderr, "runs %ld\n", bodyRuns);
    for (const int visits : kPageSizes) {
        const std::string n = "/" + std::to_string(visits);
        std::fprintf(ratioOut, "\nPer page of %d visits (medians):\n", visits);
        printRatio("list rows / nlohmann::json parse", "reply_to_list_rows" + n, "nlohmann_json_parse_reply" + n);
        printRatio("list rows / simdjson DOM parse + walk", "reply_to_list_rows" + n, "simdjson_dom_walk_reply" + n);
        printRatio("page / nlohmann::json parse", "reply_to_page" + n, "nlohmann_json_parse_reply" + n);
        printRatio("page / simdjson DOM parse + walk", "reply_to_page" + n, "simdjson_dom_walk_reply" + n);
        printRatio("ordered tree parse / nlohmann::json parse", "ordered_json_parse_reply" + n,
            "nlohmann_json_parse_reply" + n);
        printRatio("strict records / ordered tree parse (docs text)", "strict_docs_to_records" + n,
            "ordered_json_parse_docs" + n);
        printRatio("older road rows / nlohmann::json parse", "tree_reply_to_rows" + n, "nlohmann_json_parse_reply" + n);
    }
    std::fprintf(ratioOut, "\nGrowth from 1,000 to 10,000 visits (linear: about 10x):\n");
    printRatio("nlohmann::json parse", "nlohmann_json_parse_reply/10000", "nlohmann_json_parse_reply/1000");
    printRatio("simdjson DOM parse + walk", "simdjson_dom_walk_reply/10000", "simdjson_dom_walk_reply/1000");
    printRatio("page", "reply_to_page/10000", "reply_to_page/1000");
    printRatio("list rows", "reply_to_list_rows/10000", "reply_to_list_rows/1000");
    return 0;
}
