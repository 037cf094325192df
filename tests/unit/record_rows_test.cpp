// Typed rows of the lists: roles named as the record's keys, the records read back by row, and nothing of
// another type or outside the list.

#include "access_controls.h"
#include "business_info.h"
#include "record_rows.h"
#include "staff_info.h"
#include "tab_state.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSet>
#include <QSignalSpy>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

Json fixture(std::string_view name)
{
    std::ifstream in(std::string(MIVORA_FIXTURES_DIR) + "/" + std::string(name) + ".json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// `count` copies of the fixture as the "docs" text of one page, each with its own "_id" and first text key.
std::string page(const Json& record, const std::string& textKey, int count, int first = 0)
{
    Json docs = Json::array();
    for (int i = first; i < first + count; ++i) {
        Json row = record;
        row["_id"] = "65f0c1a2b3c4d5e6f7a8b9" + std::to_string(10 + i);
        row[textKey] = textKey + " " + std::to_string(i);
        docs.push_back(row);
    }
    return docs.dump();
}

QSet<QString> roleNames(const QAbstractItemModel& model)
{
    QSet<QString> out;
    for (const QByteArray& name : model.roleNames())
        out.insert(QString::fromUtf8(name));
    return out;
}

QVariant field(const QAbstractItemModel& model, int row, const QByteArray& role)
{
    return model.data(model.index(row, 0), model.roleNames().key(role, -1));
}

// Whether `text` occurs anywhere in a value as QML would see it (maps and lists searched through).
bool holds(const QVariant& value, const QString& text)
{
    if (value.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = value.toMap();
        return std::any_of(map.begin(), map.end(), [&text](const QVariant& v) { return holds(v, text); });
    }
    if (value.typeId() == QMetaType::QVariantList) {
        const QVariantList list = value.toList();
        return std::any_of(list.begin(), list.end(), [&text](const QVariant& v) { return holds(v, text); });
    }
    return value.toString().contains(text);
}

struct RolesCase {
    const char* name;
    std::function<RecordRows*()> make;
    // The record as it is written back: every key of its field table.
    std::function<Json(const Json&)> keys;
    Json record;
    // Keys that are secrets of the type: never a role; and one that may be either. A secret text of the
    // fixture that must show in no row.
    QSet<QString> secretKeys;
    QSet<QString> maybeSecret;
    QString secretText;
};

} // namespace

// The roles are the keys the record writes, with "recordId" beside "_id" and the rows' "controller"; secrets
// are no role and their text is in no row.
TEST(RecordRows, RolesAreTheRecordKeysWithoutSecrets)
{
    const std::vector<RolesCase> cases{
        {"staff", [] { return new RecordListModel<mivora::StaffInfo>; },
            [](const Json& j) { return mivora::StaffInfo::fromJson(j).toJson(); }, fixture("staff_info"), {},
            {u"staffPassword"_s}, {}},
        {"clinic", [] { return new RecordListModel<mivora::BusinessInfo>; },
            [](const Json& j) { return mivora::BusinessInfo::fromJson(j).toJson(); }, fixture("business_info"),
            {u"mailNamespace"_s, u"mailUser"_s, u"mailPass"_s, u"appId"_s, u"appAuthId"_s, u"smsSenderId"_s,
                u"whatsappSenderId"_s},
            {}, u"demo-mail-pass-not-real"_s},
    };
    for (const RolesCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<RecordRows> rows(c.make());
        rows->decodePage(Json::array({c.record}).dump())();
        ASSERT_EQ(rows->count(), 1);

        QSet<QString> keys;
        const Json written = c.keys(c.record);
        for (const auto& item : written.items())
            keys.insert(QString::fromStdString(item.key()));
        const QSet<QString> roles = roleNames(*rows);
        EXPECT_TRUE(roles.contains(u"recordId"_s));
        EXPECT_TRUE(roles.contains(u"controller"_s));
        QSet<QString> plain = roles;
        plain.remove(u"recordId"_s);
        plain.remove(u"controller"_s);
        EXPECT_TRUE(keys.contains(plain)) << "a role that is no key of the record";
        EXPECT_TRUE((c.secretKeys + c.maybeSecret).contains(keys - plain)) << "a key that is no role and no secret";
        for (const QString& secret : c.secretKeys)
            EXPECT_FALSE(roles.contains(secret)) << secret.toStdString();
        if (!c.secretText.isEmpty()) {
            for (const QByteArray& role : rows->roleNames())
                EXPECT_FALSE(holds(field(*rows, 0, role), c.secretText)) << role.toStdString();
        }
        EXPECT_EQ(field(*rows, 0, "recordId"), field(*rows, 0, "_id"));
        EXPECT_EQ(field(*rows, 0, "_id").toString(), QString::fromStdString(c.record["_id"].get<std::string>()));
    }
}

// A row's record reads back whole; its fields reach QML as texts, numbers and maps, beside the rows' owner.
TEST(RecordRows, ARowsRecordAndFieldsReadBack)
{
    QObject owner;
    RecordListModel<mivora::StaffInfo> rows;
    rows.setOwner(&owner);
    rows.decodePage(page(fixture("staff_info"), "staffName", 3))();
    ASSERT_EQ(rows.count(), 3);

    const mivora::StaffInfo* second = rows.record<mivora::StaffInfo>(1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->staffName, "staffName 1");
    EXPECT_EQ(second->id, "65f0c1a2b3c4d5e6f7a8b911");
    EXPECT_EQ(second->accessLevel.accessName, "Cabin Doctor");
    EXPECT_EQ(rows.records<mivora::StaffInfo>().size(), 3U);
    EXPECT_EQ(rows.records<mivora::StaffInfo>()[2].staffName, "staffName 2");

    EXPECT_EQ(field(rows, 1, "staffName").toString(), u"staffName 1"_s);
    EXPECT_EQ(field(rows, 1, "recordId").toString(), u"65f0c1a2b3c4d5e6f7a8b911"_s);
    EXPECT_EQ(field(rows, 1, "accessLevel").toMap().value(u"accessName"_s).toString(), u"Cabin Doctor"_s);
    EXPECT_EQ(field(rows, 1, "status").toLongLong(), second->status);
    EXPECT_EQ(field(rows, 2, "controller").value<QObject*>(), &owner);
    EXPECT_FALSE(rows.data(rows.index(3, 0), rows.roleNames().key("staffName")).isValid());
    EXPECT_FALSE(rows.data(rows.index(0, 0), Qt::DisplayRole).isValid());
}

// Another record type, a row outside the list or no rows give nullptr, never a throw.
TEST(RecordRows, AWrongTypeOrRowGivesNothing)
{
    RecordListModel<mivora::StaffInfo> staff;
    staff.decodePage(page(fixture("staff_info"), "staffName", 2))();
    const RecordRows& rows = staff;
    EXPECT_EQ(rows.record<mivora::AccessControls>(0), nullptr);
    EXPECT_TRUE(rows.records<mivora::AccessControls>().empty());
    for (int row : {-1, 2, 1000})
        EXPECT_EQ(rows.record<mivora::StaffInfo>(row), nullptr) << row;
    EXPECT_NE(rows.record<mivora::StaffInfo>(0), nullptr);

    RecordListModel<mivora::AccessControls> levels;
    EXPECT_EQ(levels.record<mivora::AccessControls>(0), nullptr);
}

// A page that does not decode adds nothing, even when its first rows were good.
TEST(RecordRows, ABadPageLeavesTheRowsAsTheyWere)
{
    RecordListModel<mivora::AccessControls> rows;
    const Json level = fixture("access_controls");
    rows.decodePage(page(level, "accessName", 2))();
    Json bad = Json::parse(page(level, "accessName", 2, 2));
    bad[1].erase("accessName");
    EXPECT_THROW(rows.decodePage(bad.dump()), mivora::DecodeError);
    EXPECT_THROW(rows.decodePage("{\"docs\": 1}"), mivora::DecodeError);
    EXPECT_EQ(rows.count(), 2);
    EXPECT_EQ(rows.record<mivora::AccessControls>(1)->accessName, "accessName 1");
}

// Appends and clears keep the model consistent for views.
TEST(RecordRows, PassesTheModelTesterThroughAppendsAndClears)
{
    RecordListModel<mivora::AccessControls> rows;
    QAbstractItemModelTester tester(&rows, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counted(&rows, &RecordRows::countChanged);
    const Json level = fixture("access_controls");
    rows.decodePage(page(level, "accessName", 3))();
    rows.decodePage(page(level, "accessName", 2, 3))();
    rows.decodePage("[]")();
    EXPECT_EQ(rows.rowCount(), 5);
    EXPECT_EQ(field(rows, 4, "accessName").toString(), u"accessName 4"_s);
    rows.clear();
    EXPECT_EQ(rows.rowCount(), 0);
    EXPECT_EQ(counted.count(), 3);
}

// A tab's decoder gives it rows of its record type; until then its rows are empty and take no page.
TEST(RecordRows, ATabsDecoderMakesItsTypedRows)
{
    TabState tab(nullptr, 0);
    QSignalSpy replaced(&tab, &TabState::rowsChanged);
    tab.rows()->decodePage(page(fixture("staff_info"), "staffName", 2))();
    EXPECT_EQ(tab.rows()->count(), 0);

    tab.setDataModel(rowDecoder(&mivora::staff_info::staffInfoFromJson));
    EXPECT_EQ(replaced.count(), 1);
    tab.rows()->decodePage(page(fixture("staff_info"), "staffName", 2))();
    EXPECT_EQ(tab.rows()->count(), 2);
    EXPECT_NE(tab.rows()->record<mivora::StaffInfo>(1), nullptr);
    EXPECT_EQ(field(*tab.rows(), 0, "staffName").toString(), u"staffName 0"_s);

    tab.setDataModel(rowDecoder<mivora::AccessControls>());
    EXPECT_EQ(tab.rows()->count(), 0);
    EXPECT_EQ(tab.rows()->record<mivora::StaffInfo>(0), nullptr);
    EXPECT_TRUE(roleNames(*tab.rows()).contains(u"accessName"_s));
}

namespace {

// A whole list reply around a "docs" text.
std::string reply(const std::string& docs, bool more = false)
{
    return R"({"status":"OK","data":{"docs":)" + docs + R"(,"hasNextPage":)" + (more ? "true" : "false")
        + R"(,"nextPage":2},"message":"Staff Info"})";
}

// A list's own order: staff of a lower access status first, each part as it came.
void lowStatusFirst(std::vector<mivora::StaffInfo>& rows)
{
    std::stable_partition(rows.begin(), rows.end(), [](const mivora::StaffInfo& row) { return row.status < 2; });
}

QStringList names(const RecordRows& rows)
{
    QStringList out;
    for (const auto& staff : rows.records<mivora::StaffInfo>())
        out.append(QString::fromStdString(staff.staffName));
    return out;
}

} // namespace

// A list that orders its rows does so on every road a page takes: read whole from the reply (off the window's
// thread), by the strict coder when the fast reader leaves the text to it, and from a "docs" text.
TEST(RecordRows, AListsArrangeStepOrdersEveryPage)
{
    Json docs = Json::parse(page(fixture("staff_info"), "staffName", 4));
    for (std::size_t i = 0; i < docs.size(); ++i)
        docs[i]["status"] = i % 2 ? 1 : 3;
    // A repeated key whose first value is of the wrong kind: only the strict coder reads it.
    std::string strictOnly = docs.dump();
    strictOnly.insert(strictOnly.find(R"("staffName")"), R"("staffName":17,)");
    const QStringList arranged{u"staffName 1"_s, u"staffName 3"_s, u"staffName 0"_s, u"staffName 2"_s};

    struct Road {
        const char* name;
        std::function<void(RecordRows&)> add;
    };
    const Road roads[] = {
        {"page reply",
            [&](RecordRows& rows) {
                DecodedPage read = rows.pageReader()(reply(docs.dump()));
                EXPECT_TRUE(rows.appendDecoded(read));
            }},
        {"page reply left to the strict coder",
            [&](RecordRows& rows) {
                DecodedPage read = rows.pageReader()(reply(strictOnly));
                EXPECT_TRUE(rows.appendDecoded(read));
            }},
        {"docs text", [&](RecordRows& rows) { rows.decodePage(docs.dump())(); }},
    };
    for (const Road& road : roads) {
        TabState tab(nullptr, 0);
        tab.setDataModel(rowDecoder(&mivora::staff_info::staffInfoFromJson, &lowStatusFirst));
        road.add(*tab.rows());
        EXPECT_EQ(names(*tab.rows()), arranged) << road.name;
        // Without a step the rows keep the server's order.
        tab.setDataModel(rowDecoder(&mivora::staff_info::staffInfoFromJson));
        road.add(*tab.rows());
        EXPECT_EQ(names(*tab.rows()).first(), u"staffName 0"_s) << road.name;
    }
}

// A page read from a reply owns everything it holds: the reply's bytes and the reader's buffers may be reused
// or freed before the rows take it, and the rows are written back and shown from it afterwards.
TEST(RecordRows, APageOutlivesTheReplyItWasReadFrom)
{
    RecordListModel<mivora::StaffInfo> rows;
    Json docs = Json::parse(page(fixture("staff_info"), "staffName", 3));
    docs[1]["staffName"] = "Jaspreet \"J\" Kaur — Ludhiana"; // escaped and past any short-text buffer
    DecodedPage first;
    {
        auto bytes = std::make_unique<std::string>(reply(docs.dump(), true));
        first = rows.pageReader()(*bytes);
        std::fill(bytes->begin(), bytes->end(), 'a');
    }
    // The next reply read on this thread reuses the reader's buffers.
    DecodedPage second = rows.pageReader()(reply(page(fixture("staff_info"), "staffName", 2, 3)));
    ASSERT_TRUE(rows.appendDecoded(first));
    ASSERT_TRUE(rows.appendDecoded(second));
    ASSERT_EQ(rows.count(), 5);
    EXPECT_EQ(rows.record<mivora::StaffInfo>(1)->staffName, "Jaspreet \"J\" Kaur — Ludhiana");
    EXPECT_EQ(field(rows, 1, "staffName").toString(), u"Jaspreet \"J\" Kaur — Ludhiana"_s);
    EXPECT_EQ(rows.record<mivora::StaffInfo>(4)->staffName, "staffName 4");
    const auto strict = mivora::decodeListStrict<mivora::StaffInfo>(docs.dump());
    for (std::size_t row = 0; row < strict.size(); ++row)
        EXPECT_EQ(rows.records<mivora::StaffInfo>()[row].toJson().dump(), strict[row].toJson().dump()) << row;

    // One record read from text that is gone.
    std::string text = docs[1].dump();
    const mivora::StaffInfo one = mivora::decodeOne<mivora::StaffInfo>(text);
    std::fill(text.begin(), text.end(), 'a');
    text.clear();
    text.shrink_to_fit();
    EXPECT_EQ(one.staffName, "Jaspreet \"J\" Kaur — Ludhiana");
    EXPECT_EQ(one.toJson().dump(), strict[1].toJson().dump());
}

// A page's marks are taken only when they are what they say: "hasNextPage" true or false, "nextPage" a whole
// number; anything else in a reply is no mark, so a list never asks for a page the server did not name.
TEST(PageReply, MarksAreTakenOnlyWhenTheyAreWhatTheySay)
{
    struct Case {
        const char* data;
        std::optional<bool> hasNextPage;
        std::optional<int> nextPage;
    };
    const Case cases[] = {
        {R"({"docs": [], "hasNextPage": true, "nextPage": 3})", true, 3},
        {R"({"docs": [], "hasNextPage": false, "nextPage": null})", false, std::nullopt},
        {R"({"docs": []})", std::nullopt, std::nullopt},
        {R"({"docs": [], "hasNextPage": "true", "nextPage": "3"})", std::nullopt, std::nullopt},
        {R"({"docs": [], "hasNextPage": 1, "nextPage": 2.5})", std::nullopt, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": 2.0})", true, std::nullopt},
        // A page number is a whole number from 1 that fits an int: never one cut down to fit.
        {R"({"docs": [], "hasNextPage": true, "nextPage": 2147483647})", true, 2147483647},
        {R"({"docs": [], "hasNextPage": true, "nextPage": 2147483648})", true, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": 4294967298})", true, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": 18446744073709551615})", true, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": 0})", true, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": -2})", true, std::nullopt},
        {R"({"docs": [], "hasNextPage": true, "nextPage": -4294967294})", true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::string bytes = std::string(R"({"status":"OK","data":)") + c.data + "}";
        for (const DecodedPage& page : {page_reply::readUntyped(bytes), page_reply::read<mivora::StaffInfo>(bytes)}) {
            EXPECT_EQ(page.hasNextPage, c.hasNextPage);
            EXPECT_EQ(page.nextPage, c.nextPage);
        }
    }
}
