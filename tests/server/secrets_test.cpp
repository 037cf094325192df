// Passwords, secrets and sign-ins: no road of the API reads, matches, sorts or lists them, and the clinic's
// mail password is not in the database file as written, while the server's own e-mail step can use it.

#include "clinic_fixture.h"

#include <QDir>
#include <QFile>

namespace server_test {
namespace {

class SecretsTest : public ClinicTest {
protected:
    static void SetUpTestSuite()
    {
        ClinicTest::SetUpTestSuite();
        const Json clinic = call("common/getOne", {{"useModel", "BusinessInfo"}, {"useWhere", {{"status", 1}}}}).data();
        clinicId_ = clinic["_id"].get<std::string>();
        const HttpReply stored = call("common/updateOne",
            {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinicId_},
                {"useData",
                    {{"mailUser", "desk@clinic.example"}, {"mailPass", kMailPassword}, {"appAuthId", kAppKey}}}});
        ASSERT_EQ(stored.status, 200) << stored.body.toStdString();
        const std::string category
            = call("common/getOne", {{"useModel", "PatientCategory"}}).data()["_id"].get<std::string>();
        patientId_ = insertId(
            "MemberInfo", {{"memberName", "Asha"}, {"patientCategory", category}, {"memberPassword", "patient@1"}});
    }

    static constexpr const char* kMailPassword = "mail-secret-4821";
    static constexpr const char* kAppKey = "app-key-7731";
    static inline std::string clinicId_;
    static inline std::string patientId_;
};

TEST_F(SecretsTest, NoReadRoadReachesASecretField)
{
    struct Field {
        const char* model;
        const char* key;
    };
    const std::vector<Field> fields = {{"AdminStaff", "staffPassword"}, {"AdminStaff", "loginToken"},
        {"MemberInfo", "memberPassword"}, {"BusinessInfo", "mailPass"}, {"BusinessInfo", "appAuthId"}};
    struct Road {
        const char* name;
        std::function<HttpReply(const Field&)> send;
        const char* refusal; // "" when the road answers and the field must read back as ""
    };
    const std::vector<Road> roads = {
        {"equality",
            [](const Field& f) {
                return call("common/getAll", {{"useModel", f.model}, {"useWhere", {{f.key, "x"}}}});
            },
            "Searched"},
        {"pattern",
            [](const Field& f) {
                return call("common/getAll", {{"useModel", f.model}, {"useWhere", {{f.key, {{"$regex", "^p"}}}}}});
            },
            "Searched"},
        {"exists",
            [](const Field& f) {
                return call("common/getOne", {{"useModel", f.model}, {"useWhere", {{f.key, {{"$exists", true}}}}}});
            },
            "Searched"},
        {"range in a group",
            [](const Field& f) {
                return call("common/getAll",
                    {{"useModel", f.model}, {"useWhere", {{"$or", {{{std::string(f.key) + ".0", {{"$gt", ""}}}}}}}}});
            },
            "Searched"},
        {"sort text",
            [](const Field& f) {
                return call("common/getAll", {{"useModel", f.model}, {"useSort", "-" + std::string(f.key)}});
            },
            "Sorted"},
        {"sort map",
            [](const Field& f) {
                return call("common/getAll", {{"useModel", f.model}, {"useSort", {{f.key, 1}}}});
            },
            "Sorted"},
        {"distinct values",
            [](const Field& f) {
                return call("common/typeData", {{"useModel", f.model}, {"textId", f.key}});
            },
            "Listed"},
        {"in a list of queries",
            [](const Field& f) {
                return call("common/getMultipleAll",
                    {{"useData", {{{"useModel", f.model}, {"useWhere", {{f.key, {{"$ne", nullptr}}}}}}}}});
            },
            "Searched"},
        {"page",
            [](const Field& f) {
                return call("common/getAll", {{"useModel", f.model}});
            },
            ""},
        {"one record",
            [](const Field& f) {
                return call("common/getOne", {{"useModel", f.model}});
            },
            ""},
    };
    for (const auto& field : fields) {
        for (const auto& road : roads) {
            const HttpReply reply = road.send(field);
            const std::string where = std::string(field.model) + "." + field.key + " by " + road.name;
            if (*road.refusal) {
                EXPECT_EQ(reply.status, 400) << where << ": " << reply.body.toStdString();
                EXPECT_EQ(
                    reply.message(), "ValidationError: Field " + std::string(field.key) + " Cannot Be " + road.refusal)
                    << where;
                continue;
            }
            ASSERT_EQ(reply.status, 200) << where << ": " << reply.body.toStdString();
            const Json& data = reply.data();
            const Json rows = data.is_object() && data.contains("docs") ? data["docs"] : Json::array({data});
            ASSERT_FALSE(rows.empty()) << where;
            for (const Json& row : rows) {
                if (std::string(field.key) == "loginToken")
                    EXPECT_FALSE(row.contains("loginToken")) << where;
                else
                    EXPECT_EQ(row[field.key], "") << where;
            }
        }
    }
    // Ordinary fields keep their suggestions.
    const HttpReply names = call("common/typeData",
        {{"useModel", "MemberInfo"}, {"textId", "memberName"},
            {"useWhere", {{"memberName", {{"$regex", "as"}, {"$options", "i"}}}}}});
    EXPECT_EQ(names.data(), Json::array({"Asha"}));
}

TEST_F(SecretsTest, TheMailPasswordIsSealedInTheFileAndOpenedForTheEmailStep)
{
    QFile database(
        QDir(server().dataFolder()).filePath(QStringLiteral("clinics/%1.sqlite").arg(QLatin1String(kClinicDb))));
    ASSERT_TRUE(database.open(QIODevice::ReadOnly));
    QByteArray bytes = database.readAll();
    QFile wal(database.fileName() + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly))
        bytes += wal.readAll();
    EXPECT_FALSE(bytes.contains(kMailPassword));
    EXPECT_FALSE(bytes.contains(kAppKey));
    EXPECT_TRUE(bytes.contains("desk@clinic.example"));

    // A form saved with the secret read back as "" keeps the stored one.
    ASSERT_EQ(call("common/updateOne",
                  {{"useModel", "BusinessInfo"}, {"useUpdateWhere", clinicId_},
                      {"useData", {{"mailPass", ""}, {"city", "Moga"}}}})
                  .status,
        200);
    const std::string visit = insertId("Appointment", {{"patient", patientId_}, {"appointDate", "2024-05-01"}});
    const HttpReply pdf = call("share/getPdf",
        {{"selectedType", "medicineSlip"}, {"selectedId", patientId_}, {"appId", visit}, {"sendEmail", true},
            {"useThisEmail", "asha@example.com"}});
    ASSERT_EQ(pdf.status, 200) << pdf.body.toStdString();
    const Json outbox = client().control({{"action", "outbox"}, {"dbName", kClinicDb}});
    ASSERT_EQ(outbox.size(), 1u);
    EXPECT_EQ(outbox[0]["from"], "desk@clinic.example");
    EXPECT_EQ(outbox[0]["senderReady"], true);
    EXPECT_EQ(outbox[0].dump().find(kMailPassword), std::string::npos);
}

} // namespace
} // namespace server_test
