// The medicine values, patient categories and materia medica: the page requests they send, the forms they open
// and the bodies their forms save.

#include "materia_medica_controller.h"
#include "medicine_info.h"
#include "medicine_patient_controller.h"
#include "patient_category.h"

#include "form_model.h"

#include <gtest/gtest.h>

using mivora::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a MongoDB regular expression clause that ignores case. The pattern goes in as given, so a
// caller whose text holds metacharacters passes it already escaped.
Json regex(const std::string& pattern)
{
    return {{"$regex", pattern}, {"$options", "i"}};
}

// Joins conditions under one "$and", also when there is a single one: all({active}) gives {"$and":
// [{"status": 1}]}. Arrays compare element by element, so the order of the arguments is part of
// what a test expects.
Json all(std::initializer_list<Json> conditions)
{
    // Starting from an array rather than a default Json keeps an empty list of conditions as []
    // instead of null.
    Json list = Json::array();
    for (const Json& condition : conditions)
        list.push_back(condition);
    return {{"$and", list}};
}

// A controller with its query templates, closed at once so that its ready hook (the first fetches) never runs.
template <class C> struct Closed {
    // C must be default constructible and have onInit and onClose. The controller lives inside the
    // fixture, so a reference to it is good for as long as the fixture is.
    C controller;
    Closed()
    {
        // Both calls run in the constructor, so a test body receives a controller that is already
        // closed and can still set filters on it and read its page request.
        controller.onInit();
        controller.onClose();
    }
};

// Checks the whole "useWhere" of both tabs. The conditions come in a fixed order: type, then
// search, then status, and an empty type or search leaves its condition out instead of sending an
// empty one.
TEST(MedicineValueRequests, WhereClausesOfBothTabs)
{
    const Json active = {{"status", 1}};
    // One typed text is looked for in the name and in the abbreviation, and a match in either is
    // enough.
    auto valueSearch = [](const std::string& pattern) {
        return Json{{"$or",
            Json::array({Json{{"valueName", regex(pattern)}}, Json{{"cabinDataAbbreviation", regex(pattern)}}})}};
    };
    // Tab 0 holds the values and tab 1 the categories. The type matters for tab 0 alone, so the
    // category rows leave it empty.
    struct Case {
        const char* name;
        int tab;
        QString type;
        QString search;
        Json where;
    };
    // The metacharacter rows give the pattern after escaping: "Nux (v.)*" must be sent as Nux
    // \(v\.\)\*, with the space left as it is, and "a|b^" as a\|b\^. Unescaped, the brackets would
    // form a group and the bar an alternative, and other names would match.
    const std::vector<Case> cases{
        {"values: type and search", 0, u"CABIN MEDICINE"_s, u"arn"_s,
            all({Json{{"valueType", "CABIN MEDICINE"}}, valueSearch("arn"), active})},
        {"values: type only", 0, u"VIAL REPETITION"_s, {}, all({Json{{"valueType", "VIAL REPETITION"}}, active})},
        {"values: no type is every type", 0, {}, u"x"_s, all({valueSearch("x"), active})},
        {"values: metacharacters are literal", 0, {}, u"Nux (v.)*"_s, all({valueSearch(R"(Nux \(v\.\)\*)"), active})},
        {"categories: search", 1, {}, u"Gen"_s,
            all({Json{{"$or", Json::array({Json{{"categoryName", regex("Gen")}}})}}, active})},
        {"categories: none", 1, {}, {}, all({active})},
        {"categories: metacharacters are literal", 1, {}, u"a|b^"_s,
            all({Json{{"$or", Json::array({Json{{"categoryName", regex(R"(a\|b\^)")}}})}}, active})},
    };
    // A new controller for each row keeps the type and search text of one row out of the next.
    for (const Case& c : cases) {
        Closed<MedicinePatientController> fixture;
        MedicinePatientController& controller = fixture.controller;
        // Closed, the filter only records the type (the reset it starts stops on the closed controller).
        controller.filterHelper(c.type);
        // The setters count tabs from one while pageRequest counts from zero, so setTab1SearchText
        // belongs to tab 0.
        if (c.tab == 0)
            controller.setTab1SearchText(c.search);
        else
            controller.setTab2SearchText(c.search);
        EXPECT_EQ(controller.pageRequest(c.tab)["useWhere"], c.where) << c.name;
    }
}

// The first tab's title gains " @ " and the type once a type is chosen. The requests are then read
// without any fetch having run, which is why the values ask for page 1.
TEST(MedicineValueRequests, PagesAndTitles)
{
    Closed<MedicinePatientController> fixture;
    MedicinePatientController& controller = fixture.controller;
    EXPECT_EQ(controller.tab1Title(), u"Medicine Info"_s);
    EXPECT_EQ(controller.tab2Title(), u"Patient Category"_s);
    controller.filterHelper(u"CABIN MEDICINE"_s);
    EXPECT_EQ(controller.tab1Title(), u"Medicine Info @ CABIN MEDICINE"_s);
    EXPECT_EQ(controller.valueTypeFilter(), u"CABIN MEDICINE"_s);
    const Json values = controller.pageRequest(0);
    EXPECT_EQ(values["useModel"], "MedicineInfo");
    EXPECT_EQ(values["useSort"], "valueName");
    EXPECT_EQ(values["useMessage"], "Medicine Info");
    // The two tabs differ in page size: 100 values against 1000 categories.
    EXPECT_EQ(values["useLimit"], 100);
    EXPECT_EQ(values["usePage"], 1);
    const Json categories = controller.pageRequest(1);
    EXPECT_EQ(categories["useModel"], "PatientCategory");
    EXPECT_EQ(categories["useSort"], "categoryName");
    EXPECT_EQ(categories["useMessage"], "Patient Category");
    EXPECT_EQ(categories["useLimit"], 1000);
}

// The same builder serves editing, with a record, and adding, with nullptr. The test compares the
// fields and the saved body of the first and the required fields of the second.
TEST(MedicineValueForms, ValueFormStartsFromTheRecordOrEmpty)
{
    mivora::MedicineInfo record;
    record.id = "65f0a1b2c3d4e5f601234567";
    record.valueType = "CABIN POSOLOGY";
    record.valueName = "Hs";
    record.cabinDataAbbreviation = "At Night";
    record.cabinDataHindi = "raat";
    // This text belongs to the same record but has no field in the form, so it must be missing
    // from both the field names and the saved body below.
    record.materiaRemarks = "not edited here";
    std::unique_ptr<FormModel> edit(medicine_patient::valueForm(&record, medicine_patient::valueTypeItems()));
    std::unique_ptr<FormModel> fresh(medicine_patient::valueForm(nullptr, medicine_patient::valueTypeItems()));
    QStringList names;
    for (const FormField* field : edit->fields())
        names << field->name();
    // The lists are compared in order, so moving a field fails here as well as adding or dropping
    // one.
    EXPECT_EQ(names,
        (QStringList{u"valueType"_s, u"valueName"_s, u"cabinDataAbbreviation"_s, u"cabinDataHindi"_s,
            u"cabinDataPunjabi"_s, u"cabinDataEnglish"_s}));
    for (const FormField* field : edit->fields())
        EXPECT_EQ(field->part(), 2) << field->name().toStdString();
    // The record leaves the Punjabi and English texts unset, and they are still sent as empty
    // strings rather than left out. Comparing the whole text also catches an extra key.
    EXPECT_EQ(edit->values().dump(),
        Json({{"valueType", "CABIN POSOLOGY"}, {"valueName", "Hs"}, {"cabinDataAbbreviation", "At Night"},
                 {"cabinDataHindi", "raat"}, {"cabinDataPunjabi", ""}, {"cabinDataEnglish", ""}})
            .dump());
    EXPECT_EQ(edit->field(u"valueType"_s)->items().size(), 4);

    // A new value needs its type and name.
    EXPECT_FALSE(fresh->validate());
    // The messages are filled by the validate call above. The abbreviation keeps an empty message
    // after the same call because it may stay blank.
    EXPECT_EQ(fresh->field(u"valueType"_s)->errorText(), u"This is Required"_s);
    EXPECT_EQ(fresh->field(u"valueName"_s)->errorText(), u"This is Required"_s);
    EXPECT_TRUE(fresh->field(u"cabinDataAbbreviation"_s)->errorText().isEmpty());
    // Filling the two required fields is enough: the four text fields left are still blank when
    // validate succeeds.
    fresh->field(u"valueType"_s)->edit(u"SACHIT POSOLOGY"_s);
    fresh->field(u"valueName"_s)->edit(u"Bd"_s);
    EXPECT_TRUE(fresh->validate());
}

// A new category starts with its four times filled in, so the name and the two limits are what the
// person must supply before the form validates.
TEST(MedicineValueForms, NewCategorySendsTheDefaultHoursAndTheTypedDigits)
{
    std::unique_ptr<FormModel> form(medicine_patient::categoryForm(nullptr));
    EXPECT_EQ(form->field(u"categoryName"_s)->part(), 1);
    EXPECT_EQ(form->field(u"fullDayLimit"_s)->part(), 3);
    EXPECT_TRUE(form->field(u"fullDayLimit"_s)->digitsOnly());
    EXPECT_EQ(form->field(u"fullDayStart"_s)->kind(), FormField::Kind::Time);

    EXPECT_FALSE(form->validate());
    // An untouched limit is reported as missing, not as an invalid number or a zero.
    EXPECT_EQ(form->field(u"fullDayLimit"_s)->errorText(), u"This is Required"_s);
    EXPECT_EQ(form->field(u"halfDayLimit"_s)->errorText(), u"This is Required"_s);
    form->field(u"categoryName"_s)->edit(u"Local"_s);
    form->field(u"fullDayLimit"_s)->edit(u"4x"_s);
    // The edit itself sets this message, with no validate call in between. "4x" fails because the
    // field takes digits only.
    EXPECT_EQ(form->field(u"fullDayLimit"_s)->errorText(), u"Invalid Number"_s);
    form->field(u"fullDayLimit"_s)->edit(u"40"_s);
    form->field(u"halfDayLimit"_s)->edit(u"20"_s);
    ASSERT_TRUE(form->validate());
    // The limits leave as the typed strings "40" and "20", not as numbers, and the untouched times
    // are sent with their defaults: 09:00 to 20:00 for a full day and 09:00 to 16:00 for a half
    // day.
    EXPECT_EQ(form->values().dump(),
        Json({{"categoryName", "Local"}, {"fullDayLimit", "40"}, {"fullDayStart", "09:00"}, {"fullDayEnd", "20:00"},
                 {"halfDayLimit", "20"}, {"halfDayStart", "09:00"}, {"halfDayEnd", "16:00"}})
            .dump());
}

// With a record the form validates without any edit, and the record's own hours replace the
// defaults of a new category.
TEST(MedicineValueForms, CategoryFormStartsFromTheRecord)
{
    mivora::PatientCategory record;
    record.categoryName = "Evening";
    record.fullDayLimit = 0; // a zero limit is a number, not an empty field
    record.fullDayStart = "16:00";
    record.fullDayEnd = "19:30";
    record.halfDayLimit = 12;
    record.halfDayStart = "16:00";
    record.halfDayEnd = "18:05";
    std::unique_ptr<FormModel> form(medicine_patient::categoryForm(&record));
    EXPECT_TRUE(form->validate());
    // The numeric limits of the record come out as text, 0 as "0" and 12 as "12", the same shape a
    // typed limit has.
    EXPECT_EQ(form->values().dump(),
        Json({{"categoryName", "Evening"}, {"fullDayLimit", "0"}, {"fullDayStart", "16:00"}, {"fullDayEnd", "19:30"},
                 {"halfDayLimit", "12"}, {"halfDayStart", "16:00"}, {"halfDayEnd", "18:05"}})
            .dump());
    // The arguments are hour and minute, and both are padded to two digits: 7 and 5 become
    // "07:05".
    form->field(u"halfDayEnd"_s)->editTime(7, 5);
    EXPECT_EQ(form->values()["halfDayEnd"], "07:05");
}

// Two conditions keep out medicines without a description. In MongoDB, not equal to "" still
// matches a null or missing field, so the null condition is needed beside it.
TEST(MateriaMedicaRequests, ListsOnlyDescribedCabinMedicines)
{
    Closed<MateriaMedicaController> fixture;
    const Json body = fixture.controller.pageRequest();
    EXPECT_EQ(body["useWhere"],
        all({Json{{"valueType", "CABIN MEDICINE"}}, Json{{"materiaRemarks", {{"$ne", ""}}}},
            Json{{"materiaRemarks", {{"$ne", nullptr}}}}, Json{{"status", 1}}}));
    EXPECT_EQ(body["useModel"], "MedicineInfo");
    EXPECT_EQ(body["useSort"], "valueName");
    // The model is the one the medicine values use, but the message, the limit of 50 and the
    // conditions are this page's own.
    EXPECT_EQ(body["useMessage"], "Materia Info");
    EXPECT_EQ(body["useLimit"], 50);
    EXPECT_EQ(fixture.controller.tab1Title(), u"Materia Medica"_s);
}

// Saving a description takes the list's query and turns it into an update by id. The method and
// operation are the same whether the text is filled or emptied.
TEST(MateriaMedicaRequests, ADescriptionIsAlwaysAnUpdateOfThatDescriptionOnly)
{
    // Page 2 is chosen so that the last check can tell a page carried over from the list apart
    // from a default of 1.
    const Json listQuery = {{"useModel", "MedicineInfo"}, {"useSort", "valueName"}, {"useMessage", "Materia Info"},
        {"useWhere", all({Json{{"status", 1}}})}, {"useLimit", 50}, {"usePage", 2}};
    struct Case {
        const char* name;
        QString remarks;
    };
    // The emptied row holds a null QString, which must still be sent as "". A medicine saved that
    // way no longer meets the list's condition that its description differs from "".
    for (const Case& c : {Case{"a description", u"For bruises.\nAfter falls."_s}, Case{"an emptied one", {}}}) {
        const FormRequest request
            = materia_medica::descriptionSaveRequest(listQuery, u"65f0a1b2c3d4e5f601234567"_s, c.remarks);
        EXPECT_EQ(request.operation, u"common/updateOne"_s) << c.name;
        EXPECT_EQ(request.method, u"PUT"_s) << c.name;
        // The update is addressed by the bare id, not by a clause like the one in "useWhere".
        EXPECT_EQ(request.body["useUpdateWhere"], "65f0a1b2c3d4e5f601234567") << c.name;
        EXPECT_EQ(request.body["skipMiddleWare"], true) << c.name;
        // The data has this one key, so no other field of the medicine is sent along with the
        // description.
        EXPECT_EQ(request.body["useData"].dump(), Json({{"materiaRemarks", c.remarks.toStdString()}}).dump()) << c.name;
        EXPECT_EQ(request.body["useModel"], "MedicineInfo") << c.name;
        EXPECT_EQ(request.body["usePage"], 2) << c.name;
    }
}

// The pick list is built from the options plus, where needed, the medicine already chosen. It then
// goes into a searchable field to check what a search runs against.
TEST(MateriaMedicaRequests, PickListSearchesNameAndAbbreviationAndKeepsAPreselectedMedicine)
{
    const QList<QVariantMap> options{
        {{u"id"_s, u"a1"_s}, {u"mainValue"_s, u"Arnica Montana"_s}, {u"subText"_s, u"Arn"_s}},
        {{u"id"_s, u"b2"_s}, {u"mainValue"_s, u"Belladonna"_s}, {u"subText"_s, u""_s}},
    };
    // The preselected medicine uses the keys value and label, while the options use id and
    // mainValue. Its id c3 is not among the options.
    const QVariantMap gone{{u"value"_s, u"c3"_s}, {u"label"_s, u"Calcarea"_s}, {u"subText"_s, u"Calc"_s}};
    EXPECT_EQ(materia_medica::pickItems(options).size(), 2);
    // A preselected medicine that is already an option is recognised by its id a1 and not added a
    // second time, so the count stays 2.
    EXPECT_EQ(materia_medica::pickItems(options, {{u"value"_s, u"a1"_s}, {u"label"_s, u"Arnica Montana"_s}}).size(), 2);
    const QVariantList items = materia_medica::pickItems(options, gone);
    ASSERT_EQ(items.size(), 3);
    // The missing medicine goes to the end unchanged, which leaves the positions of the options as
    // they were.
    EXPECT_EQ(items.at(2).toMap(), gone);

    FormModel form;
    // The form owns the field and the reference points into it, so the form has to outlive its
    // use.
    FormField& field = form.add(u"cabinMedicineHelper"_s, FormField::Kind::SearchableDropDown).choices(items);
    const QVariantMap first = field.searchEntries().at(0).toMap();
    EXPECT_EQ(first.value(u"id"_s), u"a1"_s);
    EXPECT_EQ(first.value(u"mainValue"_s), u"Arnica Montana"_s);
    EXPECT_EQ(first.value(u"subText"_s), u"Arn"_s);
    // The search text is the name and the abbreviation in lower case, joined without a space:
    // "Arnica Montana" and "Arn" give "arnica montanaarn".
    EXPECT_EQ(first.value(u"searchValue"_s), u"arnica montanaarn"_s);
    EXPECT_EQ(field.searchEntries().at(1).toMap().value(u"searchValue"_s), u"belladonna"_s);
    field.edit(u"c3"_s);
    // The choice is found by value, so picking c3 selects the appended entry at index 2.
    EXPECT_EQ(field.choiceIndex(), 2);
}

} // namespace
