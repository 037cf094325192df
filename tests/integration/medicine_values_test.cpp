// "Medicine & Patient" and "Materia Medica" against the stand-in clinic server: each maintained list saved,
// edited and deleted through the controllers and their forms, the application's lookup lists renewed after a
// change, and the materia medica's descriptions picked, read and written.

#include "server_suite.h"
#include "whole_fields.h"

#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dashboard_controller.h"
#include "form_actions.h"
#include "form_model.h"
#include "global_controller.h"
#include "list_utils.h"
#include "materia_medica_controller.h"
#include "medicine_info.h"
#include "medicine_patient_controller.h"
#include "patient_category.h"
#include "storage_utils.h"
#include "variant_list_model.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <gtest/gtest.h>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the medicine, patient category and materia medica screens as a user would: a form is
// opened through the controller, its fields are edited, the common button is pressed, and the
// outcome is read from the request log, the server's record and the lists in memory. The fixture's
// helpers carry that path in order: screen() waits for the first page, openedForm() for the form
// page, saveForm() for its closing and the refetch. They share the one request log, so a test
// clears it just before the step whose requests it counts. A second fixture further down adds
// medicines with and without descriptions.
class MedicineValuesTest : public ServerSuite {
protected:
    // The wrapper ends SetUp as soon as the helper has a fatal failure, and gtest then skips the
    // test body instead of running it without a dashboard.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(freshOnDashboard()); }

    void TearDown() override { closePages(); }

    // The screen's controller once its first page is in and the lookup load it started has ended.
    template <class C> C& screen()
    {
        // Two outcomes count as a loaded first page: no more data, for a list that fits one page,
        // or a page counter above 1, for a list that goes on. The checks are EXPECT because a
        // function that returns a reference cannot use ASSERT, so after a timeout the caller still
        // gets the controller.
        C& controller = ControllerRegistry::instance().find<C>();
        // The ready hook's first page, which comes on a later turn.
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !controller.tab(0)->moreData() || controller.tab(0)->usePage() > 1; }, 10000));
        EXPECT_TRUE(settle(controller));
        return controller;
    }

    // Polls for up to ten seconds until no tab is loading or has a reset pending and the lookup
    // lists are not loading either. A false return means the time ran out or a lookup load was
    // running at the last look.
    static bool settle(ListController& controller)
    {
        const bool idle = QTest::qWaitFor(
            [&] {
                for (int i = 0; i < controller.totalTabs(); ++i) {
                    // A pending reset counts as busy even when isLoading() is false, since the
                    // rows are still about to change.
                    if (controller.tab(i)->isLoading() || controller.tab(i)->pendingReset)
                        return false;
                }
                return !global().isRecordsLoading();
            },
            10000);
        // The pause lets the event loop turn, so a lookup load that starts just after the list has
        // settled shows in the second check. That check covers the lookup flag and not the tabs.
        QTest::qWait(50);
        return idle && !global().isRecordsLoading();
    }

    // Gives null when the form page is not on top at the moment of the call, so it also serves as
    // the check that prepareInputForm navigated. The route is looked at once, without waiting.
    CommonAreaController* openedForm()
    {
        if (Navigator::instance().currentRoute() != u"/common-area"_s)
            return nullptr;
        auto* page = &ControllerRegistry::instance().find<CommonAreaController>();
        // The saving flag must be down before a test presses the button, because saveForm() reads
        // a lowered flag as the end of the save.
        if (!QTest::qWaitFor([] { return !global().isSaving(); }, 2000))
            return nullptr;
        return page;
    }

    // Saves the open form and waits for the page to close and the list to be fetched again.
    bool saveForm(CommonAreaController* page, ListController& controller)
    {
        page->commonButtonClick();
        // Depth 1 means that the form was the one page above the root, so this helper suits forms
        // opened straight from there. A refused save keeps its page open and would run into the
        // ten second limit, which is why the refusal tests press the button themselves.
        const bool closed
            = QTest::qWaitFor([] { return Navigator::instance().depth() == 1 && !global().isSaving(); }, 10000);
        return closed && settle(controller);
    }

    // Matches on the end of the path and returns whole log entries in log order, so the callers
    // can check the method as well as the body.
    Json requests(const std::string& path)
    {
        Json out = Json::array();
        for (const Json& entry : client_->control({{"action", "requestLog"}}))
            if (entry.value("path", std::string()).ends_with(path))
                out.push_back(entry);
        return out;
    }
    void clearLog() { client_->control({{"action", "requestLog"}, {"clear", true}}); }

    // Asks the server directly, past the controllers, and so shows what was really stored. A
    // deleted record can still be read this way, with status 0.
    Json record(const std::string& model, const std::string& id)
    {
        return api("common/getOne", {{"useModel", model}, {"useWhere", {{"_id", id}}}}).data();
    }

    // Keeps the row order. A row without the role gives an empty string, not a gap, so the result
    // has as many entries as the list has rows.
    static QStringList column(const VariantListModel* list, const QString& role)
    {
        QStringList out;
        for (const QVariantMap& row : list->rows())
            out << row.value(role).toString();
        return out;
    }

    // The member pointer picks the text field, so one helper serves medicines and categories
    // alike. Row order is kept, and the tests use an index found here as the row number for
    // record().
    template <class R> static QStringList names(ListController& controller, int tab, mivora::Text R::*member)
    {
        QStringList out;
        for (const R& row : controller.tab(tab)->rows()->template records<R>())
            out << QString::fromStdString(row.*member);
        return out;
    }
};

// Each type goes through the same round of insert, edit and delete, and after each step the lookup
// list that belongs to the type must show the change.
TEST_F(MedicineValuesTest, EachKindOfValueIsSavedEditedAndDeletedAndTheLookupListsFollow)
{
    // The getter is held as a member pointer because each type feeds a different list of the
    // global controller. The role says under which key that list holds the value's name: mainValue
    // for cabin medicines, label for the other three.
    struct Case {
        QString type;
        VariantListModel* (GlobalController::*list)() const;
        QString role;
    };
    const std::vector<Case> cases{
        {u"CABIN MEDICINE"_s, &GlobalController::cabinMedicineOptions, u"mainValue"_s},
        {u"CABIN POSOLOGY"_s, &GlobalController::cabinPosologyItems, u"label"_s},
        {u"SACHIT POSOLOGY"_s, &GlobalController::sachitPosologyItems, u"label"_s},
        {u"VIAL REPETITION"_s, &GlobalController::vialRepetitionItems, u"label"_s},
    };
    auto& controller = screen<MedicinePatientController>();
    EXPECT_EQ(controller.tab1Title(), u"Medicine Info @ CABIN MEDICINE"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        const QString name = u"Zeta "_s + c.type.toLower();
        const QString renamed = name + u" Forte"_s;
        // The pointer is taken once and read after every save, so the test also relies on a
        // renewed lookup list staying in the same model object.
        VariantListModel* lookup = (global().*c.list)();
        controller.filterHelper(c.type);
        ASSERT_TRUE(settle(controller));
        EXPECT_EQ(controller.tab1Title(), u"Medicine Info @ "_s + c.type);

        // Cleared before the form opens, so that the single insert and the single lookup load
        // counted below belong to this save.
        clearLog();
        controller.prepareInputForm(u"NEW"_s);
        CommonAreaController* page = openedForm();
        ASSERT_TRUE(page);
        EXPECT_EQ(page->pageTitle(), u"New Medicine Info"_s);
        page->form()->field(u"valueType"_s)->edit(c.type);
        page->form()->field(u"valueName"_s)->edit(name);
        page->form()->field(u"cabinDataAbbreviation"_s)->edit(u"Zt"_s);
        ASSERT_TRUE(saveForm(page, controller));
        const Json inserted = requests("common/insertOne");
        ASSERT_EQ(inserted.size(), 1u);
        EXPECT_EQ(inserted[0]["body"]["useModel"], "MedicineInfo");
        EXPECT_EQ(inserted[0]["body"]["useData"]["valueType"], c.type.toStdString());
        // The lookup lists are loaded again once the list shows the saved value.
        EXPECT_EQ(requests("common/getMultipleAll").size(), 1u);
        EXPECT_TRUE(column(lookup, c.role).contains(name)) << column(lookup, c.role).join(u',').toStdString();
        EXPECT_TRUE(names(controller, 0, &mivora::MedicineInfo::valueName).contains(name));
        const auto* row = controller.tab1Data()->record<mivora::MedicineInfo>(
            static_cast<int>(names(controller, 0, &mivora::MedicineInfo::valueName).indexOf(name)));
        ASSERT_TRUE(row);
        // The id is copied because the row belongs to the list, which is fetched again after the
        // edit below.
        const std::string id = row->id;

        clearLog();
        controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
        page = openedForm();
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->deleteVisible());
        EXPECT_EQ(page->form()->field(u"valueName"_s)->value().toString(), name);
        EXPECT_EQ(page->form()->field(u"valueType"_s)->value().toString(), c.type);
        page->form()->field(u"valueName"_s)->edit(renamed);
        ASSERT_TRUE(saveForm(page, controller));
        const Json updated = requests("common/updateOne");
        ASSERT_EQ(updated.size(), 1u);
        EXPECT_EQ(updated[0]["method"], "PUT");
        EXPECT_EQ(updated[0]["body"]["useUpdateWhere"], id);
        EXPECT_EQ(updated[0]["body"]["useMessage"], "Medicine Info");
        EXPECT_EQ(record("MedicineInfo", id)["valueName"], renamed.toStdString());
        EXPECT_TRUE(column(lookup, c.role).contains(renamed));
        // contains() compares whole strings, so "Zeta cabin medicine Forte" does not count as
        // "Zeta cabin medicine". The check fails if the old name is still listed beside the new
        // one.
        EXPECT_FALSE(column(lookup, c.role).contains(name));

        controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(id));
        ASSERT_TRUE(openedForm());
        // The call names no record, so the edit form opened just above has to be there first: it
        // settles which record is deleted.
        QCoro::waitFor(api_utils::commonDeleteFormData(&controller, 0));
        ASSERT_TRUE(settle(controller));
        // A delete is kept as a status of 0 on the record, which can still be read by its id.
        EXPECT_EQ(record("MedicineInfo", id)["status"], 0);
        // Deleting the type's only value leaves its list empty, and the lookups still follow.
        EXPECT_FALSE(column(lookup, c.role).contains(renamed));
    }
}

// Follows one category from the typed form through the sent body, the typed row and the
// registration list, then does the same for a change of name and of one hour.
TEST_F(MedicineValuesTest, ACategoryIsSavedWithItsHoursAndTheRegistrationListFollows)
{
    auto& controller = screen<MedicinePatientController>();
    controller.selectTab(1);
    ASSERT_TRUE(settle(controller));
    clearLog();
    controller.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageTitle(), u"New Patient Category"_s);
    FormModel* form = page->form();
    form->field(u"categoryName"_s)->edit(u"Local"_s);
    form->field(u"fullDayLimit"_s)->edit(u"40"_s);
    form->field(u"halfDayLimit"_s)->edit(u"20"_s);
    ASSERT_TRUE(saveForm(page, controller));
    const Json inserted = requests("common/insertOne");
    ASSERT_EQ(inserted.size(), 1u);
    // The whole body is compared as text, so an extra key, a lost key or a changed type fails. The
    // limits leave as the strings "40" and "20", and the four times come from the form, since the
    // test types none of them.
    EXPECT_EQ(inserted[0]["body"]["useData"].dump(),
        Json({{"categoryName", "Local"}, {"fullDayLimit", "40"}, {"fullDayStart", "09:00"}, {"fullDayEnd", "20:00"},
                 {"halfDayLimit", "20"}, {"halfDayStart", "09:00"}, {"halfDayEnd", "16:00"}})
            .dump());
    EXPECT_TRUE(column(global().patientCategoryItems(), u"label"_s).contains(u"Local"_s));
    const QStringList shown = names(controller, 1, &mivora::PatientCategory::categoryName);
    const auto* local
        = controller.tab2Data()->record<mivora::PatientCategory>(static_cast<int>(shown.indexOf(u"Local"_s)));
    ASSERT_TRUE(local);
    // Sent as the text "40", the limit comes back in the row as the number 40.
    EXPECT_EQ(local->fullDayLimit, 40);
    EXPECT_EQ(local->halfDayEnd, "16:00");
    // The rows are read again after the save, which lets go of the records they held.
    const std::string localId = local->id;

    controller.prepareInputForm(u"EDIT"_s, QString::fromStdString(localId));
    page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->form()->field(u"fullDayLimit"_s)->text(), u"40"_s);
    page->form()->field(u"categoryName"_s)->edit(u"Local Evening"_s);
    // 13 and 30 must be stored as "13:30". The limit is checked as well, because an edit of other
    // fields has to leave it at 40.
    page->form()->field(u"halfDayEnd"_s)->editTime(13, 30);
    ASSERT_TRUE(saveForm(page, controller));
    const Json stored = record("PatientCategory", localId);
    EXPECT_EQ(stored["halfDayEnd"], "13:30");
    EXPECT_EQ(stored["fullDayLimit"], 40);
    const QStringList labels = column(global().patientCategoryItems(), u"label"_s);
    EXPECT_TRUE(labels.contains(u"Local Evening"_s));
    EXPECT_FALSE(labels.contains(u"Local"_s));
}

// A category's day limits, bounded by the table the stand-in's tests share: one past either end is refused at its
// field and nothing is sent; the highest is saved and kept.
TEST_F(MedicineValuesTest, ACategorysDayLimitsRefuseAtTheFieldWhatTheServerRefuses)
{
    using namespace whole_fields;
    auto& controller = screen<MedicinePatientController>();
    controller.selectTab(1);
    ASSERT_TRUE(settle(controller));
    // The refusal check below asks whether the log holds no insert at all, so it has to start
    // empty.
    clearLog();
    controller.prepareInputForm(u"NEW"_s);
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* form = page->form();
    form->field(u"categoryName"_s)->edit(u"Bounded"_s);
    refusedPastEitherEnd(*page, 2, [this] { return requests("common/insertOne").empty(); });
    // Two fields are filled, the full day and the half day limit, and they stay at the highest
    // value for the save that follows.
    EXPECT_EQ(typeAt(*form, Highest).size(), 2u);
    ASSERT_TRUE(saveForm(page, controller));
    // The category is looked up by its name because the test never learns its id.
    const Json stored
        = api("common/getOne", {{"useModel", "PatientCategory"}, {"useWhere", {{"categoryName", "Bounded"}}}}).data();
    EXPECT_EQ(stored["fullDayLimit"], 100000);
    EXPECT_EQ(stored["halfDayLimit"], 100000);
}

TEST_F(MedicineValuesTest, SearchIsLiteralAndStaysWithinTheType)
{
    // The four values are stored before the screen is asked for. They are chosen so that each
    // search text below would match another row if one of the rules were dropped.
    for (const auto& [type, name, abbreviation] :
        {std::tuple{"CABIN MEDICINE", "Nux Vomica", "Nux V."}, std::tuple{"CABIN MEDICINE", "Calc. Carb", "Calc"},
            std::tuple{"CABIN MEDICINE", "Nuxxa", "Nx"}, std::tuple{"VIAL REPETITION", "Nux Daily", ""}})
        added("MedicineInfo", {{"valueType", type}, {"valueName", name}, {"cabinDataAbbreviation", abbreviation}});
    auto& controller = screen<MedicinePatientController>();
    // "." is no wildcard: "Nux Vomica" holds "ca" but not "c.".
    controller.setTab1SearchText(u"c."_s);
    controller.resetThenFetch(0, u"search"_s);
    ASSERT_TRUE(settle(controller));
    EXPECT_EQ(names(controller, 0, &mivora::MedicineInfo::valueName), QStringList{u"Calc. Carb"_s});
    // Any letter case, over the name and the abbreviation.
    controller.setTab1SearchText(u"X V"_s);
    controller.resetThenFetch(0, u"search"_s);
    ASSERT_TRUE(settle(controller));
    // "X V" matches the "x V" inside "Nux Vomica", so case is ignored and the space counts:
    // "Nuxxa" has no space and stays out.
    EXPECT_EQ(names(controller, 0, &mivora::MedicineInfo::valueName), QStringList{u"Nux Vomica"_s});
    controller.setTab1SearchText(u"nx"_s);
    controller.resetThenFetch(0, u"search"_s);
    ASSERT_TRUE(settle(controller));
    // No name holds "nx", as "Nux" has a letter between the two, so this row can come only from
    // the abbreviation "Nx".
    EXPECT_EQ(names(controller, 0, &mivora::MedicineInfo::valueName), QStringList{u"Nuxxa"_s});
    controller.setTab1SearchText(u"nux"_s);
    // The search text stays in force when the type changes. "nux" also fits "Nux Vomica" and
    // "Nuxxa", but both are cabin medicines, so "Nux Daily" alone is left.
    controller.filterHelper(u"VIAL REPETITION"_s);
    ASSERT_TRUE(settle(controller));
    EXPECT_EQ(names(controller, 0, &mivora::MedicineInfo::valueName), QStringList{u"Nux Daily"_s});
    EXPECT_EQ(controller.tab1Title(), u"Medicine Info @ VIAL REPETITION"_s);
}

// Works on three kinds of medicine: one described and on the loaded page, one described but beyond
// it, and one with no description. Where the text comes from, and whether a save adds or edits,
// depends on which of them is picked.
class MateriaMedicaTest : public MedicineValuesTest {
protected:
    void SetUp() override
    {
        MedicineValuesTest::SetUp();
        // More described medicines than a page holds: "Zz Far" lies beyond the first page.
        for (int i = 0; i < 52; ++i) {
            // The number is padded to two digits, so i = 3 gives "Med 03" with "Remedy 3", and
            // order by name is the same as order by number.
            added("MedicineInfo",
                {{"valueType", "CABIN MEDICINE"},
                    {"valueName", u"Med %1"_s.arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                    {"materiaRemarks", "Remedy " + std::to_string(i)}});
        }
        far_ = added("MedicineInfo",
            {{"valueType", "CABIN MEDICINE"}, {"valueName", "Zz Far"}, {"materiaRemarks", "Far description"}});
        bare_ = added("MedicineInfo", {{"valueType", "CABIN MEDICINE"}, {"valueName", "Bare Medicine"}});
        // The lookups are loaded again so that the form's medicine picker offers the records just
        // added.
        QCoro::waitFor(global().fetchRecords());
        controller_ = &screen<MateriaMedicaController>();
        // 53 medicines have a description, the 52 numbered ones and "Zz Far", so a full page of 50
        // leaves three unloaded. "Bare Medicine" has none and is not listed.
        ASSERT_EQ(controller_->tab1Data()->count(), 50);
        // Counted from zero, row 3 is "Med 03", whose description the tests expect as "Remedy 3".
        listed_ = controller_->tab1Data()->record<mivora::MedicineInfo>(3)->id;
        clearLog();
    }

    FormModel* openNew()
    {
        controller_->prepareInputForm(u"NEW"_s);
        CommonAreaController* page = openedForm();
        return page ? page->form() : nullptr;
    }
    // Editing this field is what makes the controller look up the description, so a caller may
    // have to wait for isReadingDescription() to fall before using the text.
    static void pick(FormModel* form, const std::string& id)
    {
        form->field(u"cabinMedicineHelper"_s)->edit(QString::fromStdString(id));
    }
    static QString remarks(FormModel* form) { return form->field(u"materiaRemarks"_s)->text(); }

    MateriaMedicaController* controller_ = nullptr;
    std::string far_, bare_, listed_;
};

TEST_F(MateriaMedicaTest, PickingFillsTheStoredDescriptionEvenBeyondTheLoadedRows)
{
    FormModel* form = openNew();
    ASSERT_TRUE(form);
    // The picker offers every medicine, described or not: 52 numbered ones, "Zz Far" and "Bare
    // Medicine" make 54.
    EXPECT_EQ(form->field(u"cabinMedicineHelper"_s)->searchEntries().size(), 54);

    pick(form, listed_);
    EXPECT_EQ(remarks(form), u"Remedy 3"_s);
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(listed_));

    // Beyond the rows: read from the server; meanwhile the field is closed and the form saves over nothing.
    pick(form, far_);
    EXPECT_TRUE(controller_->isReadingDescription());
    EXPECT_FALSE(form->field(u"materiaRemarks"_s)->enabled());
    EXPECT_EQ(controller_->formEditReference(), u"0"_s);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller_->isReadingDescription(); }, 5000));
    EXPECT_EQ(remarks(form), u"Far description"_s);
    EXPECT_TRUE(form->field(u"materiaRemarks"_s)->enabled());
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(far_));
    // One read for two picks: the listed medicine was filled from its loaded row without asking
    // the server.
    ASSERT_EQ(requests("common/getOne").size(), 1u);

    // A pick made while a read is on its way wins over the late reply.
    pick(form, bare_);
    EXPECT_TRUE(controller_->isReadingDescription());
    pick(form, listed_);
    EXPECT_FALSE(controller_->isReadingDescription());
    // Long enough for the dropped read's reply to arrive. If it were still taken, it would empty
    // the field and move the reference to the bare medicine.
    QTest::qWait(500);
    EXPECT_EQ(remarks(form), u"Remedy 3"_s);
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(listed_));

    pick(form, bare_);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller_->isReadingDescription(); }, 5000));
    // A medicine without a description has to clear the text of the one picked before, yet it
    // still becomes the reference, so that a first description can be saved.
    EXPECT_EQ(remarks(form), QString());
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(bare_));
}

TEST_F(MateriaMedicaTest, SavingWritesTheDescriptionOnlyAndRefetches)
{
    FormModel* form = openNew();
    ASSERT_TRUE(form);
    pick(form, bare_);
    // While the read runs, the description field is closed and the reference is "0", so typing and
    // saving have to wait for its end.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller_->isReadingDescription(); }, 5000));
    form->field(u"materiaRemarks"_s)->edit(u"For bruises and falls"_s);
    ASSERT_TRUE(saveForm(&ControllerRegistry::instance().find<CommonAreaController>(), *controller_));
    const Json sent = requests("common/updateOne");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["body"]["useUpdateWhere"], bare_);
    EXPECT_EQ(sent[0]["body"]["skipMiddleWare"], true);
    // The description is the one field in the body, so the save cannot overwrite the medicine's
    // name or type.
    EXPECT_EQ(sent[0]["body"]["useData"].dump(), Json({{"materiaRemarks", "For bruises and falls"}}).dump());
    EXPECT_EQ(record("MedicineInfo", bare_)["materiaRemarks"], "For bruises and falls");
    EXPECT_EQ(record("MedicineInfo", bare_)["valueName"], "Bare Medicine");
    // With a description the medicine now belongs to the list, and its name sorts ahead of "Med
    // 00", which puts it on the first page.
    EXPECT_TRUE(names(*controller_, 0, &mivora::MedicineInfo::valueName).contains(u"Bare Medicine"_s));

    // Emptied, it leaves the list.
    controller_->prepareInputForm(u"EDIT"_s, QString::fromStdString(bare_));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    EXPECT_FALSE(page->deleteVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return remarks(page->form()) == u"For bruises and falls"_s; }, 3000));
    EXPECT_EQ(page->form()->field(u"cabinMedicineHelper"_s)->value().toString(), QString::fromStdString(bare_));
    page->form()->field(u"materiaRemarks"_s)->edit(QString());
    ASSERT_TRUE(saveForm(page, *controller_));
    EXPECT_FALSE(names(*controller_, 0, &mivora::MedicineInfo::valueName).contains(u"Bare Medicine"_s));
}

// The edit form opens with its medicine and description in place, so that a save at once neither finds no
// medicine nor writes an empty description; the half-second timer only moves the keyboard, in its own form.
TEST_F(MateriaMedicaTest, TheEditOpensWithItsPickAndTheTimerTouchesOnlyItsOwnForm)
{
    controller_->prepareInputForm(u"EDIT"_s, QString::fromStdString(listed_));
    CommonAreaController* page = openedForm();
    ASSERT_TRUE(page);
    FormModel* edit = page->form();
    EXPECT_EQ(remarks(edit), u"Remedy 3"_s);
    EXPECT_EQ(edit->field(u"cabinMedicineHelper"_s)->value().toString(), QString::fromStdString(listed_));
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(listed_));
    // 800 ms outlast the half-second timer, so the checks repeated below show that its firing
    // changes neither the text nor the pick.
    QTest::qWait(800);
    EXPECT_EQ(remarks(edit), u"Remedy 3"_s);
    EXPECT_EQ(controller_->formEditReference(), QString::fromStdString(listed_));

    // Left before the pick: a new form opened meanwhile stays empty.
    Navigator::instance().back();
    controller_->prepareInputForm(u"EDIT"_s, QString::fromStdString(listed_));
    ASSERT_TRUE(openedForm());
    // Leaves before the timer of this form can fire, and the new form is opened within that same
    // half second.
    Navigator::instance().back();
    FormModel* fresh = openNew();
    ASSERT_TRUE(fresh);
    QTest::qWait(800);
    EXPECT_TRUE(fresh->field(u"cabinMedicineHelper"_s)->value().isNull()
        || !fresh->field(u"cabinMedicineHelper"_s)->value().isValid());
    EXPECT_EQ(remarks(fresh), QString());
    // "0" is the reference of a form with no medicine picked, so nothing from the edit form left
    // behind has reached this one.
    EXPECT_EQ(controller_->formEditReference(), u"0"_s);
}

TEST_F(MateriaMedicaTest, WithoutAPickNothingIsSentAndTheFormIsFreeAgain)
{
    FormModel* form = openNew();
    ASSERT_TRUE(form);
    form->field(u"materiaRemarks"_s)->edit(u"Orphan text"_s);
    // The button is pressed directly because the page is expected to stay open, which saveForm()
    // would report as a failure.
    ControllerRegistry::instance().find<CommonAreaController>().commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().message(), u"Medicine Not Selected"_s);
    EXPECT_EQ(BannerService::instance().kindName(), u"error"_s);
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    EXPECT_TRUE(requests("common/updateOne").empty());
}

TEST_F(MateriaMedicaTest, ADescriptionOverAnotherNeedsTheEditRight)
{
    // A member whose level may add but not edit.
    const std::string level = added(
        "AccessLevel", {{"accessName", "Add Only"}, {"activityControls", {{"add_data", true}, {"edit_data", false}}}});
    added("AdminStaff",
        {{"staffName", "Add Only Member"}, {"staffContact", "9300000011"}, {"staffPassword", "member@12"},
            {"accessLevel", level}});
    const std::string member = client_->signIn("9300000011", "member@12");
    // The stored token decides whose requests these are, and fetchInitData() then loads that
    // member as the current staff. The two checks after it make sure the switch took place before
    // any right is tested.
    common_utils::setMyStorage("token", member);
    QCoro::waitFor(global().fetchInitData());
    ASSERT_TRUE(global().staffInfo());
    ASSERT_EQ(global().staffInfo()->staffName, "Add Only Member");
    // The tests wait for a visible banner, so an earlier one has to be gone or it would end the
    // wait at once.
    BannerService::instance().reset();
    clearLog();

    // The edit form is closed to this member.
    controller_->prepareInputForm(u"EDIT"_s, QString::fromStdString(listed_));
    // Gives a page change time to happen, as the check below would otherwise pass too early.
    QTest::qWait(100);
    EXPECT_NE(Navigator::instance().currentRoute(), u"/common-area"_s);

    FormModel* form = openNew();
    ASSERT_TRUE(form);
    // This medicine already has a description, so saving over it counts as an edit, although the
    // form was opened as new.
    pick(form, listed_);
    form->field(u"materiaRemarks"_s)->edit(u"Written over"_s);
    ControllerRegistry::instance().find<CommonAreaController>().commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([] { return BannerService::instance().visible(); }, 3000));
    EXPECT_EQ(BannerService::instance().message(), u"Limited Access!"_s);
    EXPECT_FALSE(global().isSaving());
    EXPECT_TRUE(requests("common/updateOne").empty());
    EXPECT_EQ(record("MedicineInfo", listed_)["materiaRemarks"], "Remedy 3");

    // A first description is an addition.
    BannerService::instance().reset();
    pick(form, bare_);
    // The same open form is used after the refusal. With no stored text to replace, the right to
    // add is enough.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !controller_->isReadingDescription(); }, 5000));
    form->field(u"materiaRemarks"_s)->edit(u"First words"_s);
    ASSERT_TRUE(saveForm(&ControllerRegistry::instance().find<CommonAreaController>(), *controller_));
    EXPECT_EQ(record("MedicineInfo", bare_)["materiaRemarks"], "First words");
}

} // namespace
