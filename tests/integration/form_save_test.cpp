// The common form page's save and delete roads against the stand-in clinic server: a success closes the form
// page and only it, a failure keeps it open, the busy flag is cleared on every exit.

#include "server_suite.h"

#include "app_config.h"
#include "app_pages.h"
#include "banner_service.h"
#include "common_area_controller.h"
#include "controller_registry.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "storage_utils.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using server_test::Json;
using namespace Qt::Literals::StringLiterals;

namespace {

// What an owning list controller does: a query map for its tab, the form it builds, its save and delete.
struct NotesOwner {
    Json queryMap = {{"useModel", "GeneralNote"}, {"useMessage", "Note"}};
    QString editReference = u"0"_s;
    int sent = 0;
    bool finished = false;
    std::optional<Json> reply;

    QCoro::Task<> send(FormRequest request)
    {
        ++sent;
        finished = false;
        reply = co_await common_utils::sendFormRequest(common_utils::openFormPageId(), std::move(request));
        finished = true;
    }

    void save()
    {
        FormModel* form = common_utils::openForm();
        send(common_utils::formSaveRequest(queryMap, form->values(), editReference));
    }
    void remove() { send(common_utils::softDeleteRequest(queryMap, editReference)); }

    void open(const QString& mode, const QString& title = u"Note"_s, const QString& body = {})
    {
        auto* form = new FormModel;
        form->add(u"noteTitle"_s, FormField::Kind::Text, u"Title"_s)
            .initial(title)
            .rules({form_validators::required()});
        form->add(u"noteBody"_s, FormField::Kind::MultiLine, u"Body"_s).initial(body);
        common_utils::openCommonArea(common_utils::commonAreaArguments(
            title, mode, form, [this] { common_utils::innerPageValidation(common_utils::openForm(), [this] { save(); }); },
            [this] { remove(); }, true));
    }
};

class FormSaveTest : public ServerSuite {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(connectSignedIn());
        Navigator::instance().reset();
        Navigator::instance().push(u"/dashboard"_s);
    }
    void TearDown() override
    {
        const quint64 formPage = common_utils::openFormPageId();
        Navigator::instance().reset();
        if (formPage != 0)
            ControllerRegistry::instance().disposePage(formPage);
        BannerService::instance().reset();
    }

    static GlobalController& global() { return ControllerRegistry::instance().find<GlobalController>(); }

    // Opens the page as the view would: its controller is found while the page is on top, then gets ready.
    CommonAreaController& openPage(NotesOwner& owner, const QString& mode, const QString& title = u"Note"_s)
    {
        owner.open(mode, title);
        auto& page = ControllerRegistry::instance().find<CommonAreaController>();
        EXPECT_TRUE(QTest::qWaitFor([] { return !global().isSaving(); }, 2000)) << "Save never became enabled";
        return page;
    }

    Json notesTitled(const std::string& title)
    {
        const auto reply = client_->api(
            "common/getAll", {{"useModel", "GeneralNote"}, {"useWhere", {{"noteTitle", title}}}}, token_);
        return reply.data()["docs"];
    }

};

TEST_F(FormSaveTest, SuccessClosesTheFormPageAndStoresTheValues)
{
    NotesOwner owner;
    CommonAreaController& page = openPage(owner, u"NEW"_s);
    EXPECT_EQ(page.pageTitle(), u"New Note"_s);
    EXPECT_FALSE(page.deleteVisible());
    EXPECT_EQ(Navigator::instance().routes(), (QStringList{u"/dashboard"_s, u"/common-area"_s}));

    page.form()->field(u"noteTitle"_s)->edit(u"Saved from the form"_s);
    page.form()->field(u"noteBody"_s)->edit(u"typed"_s);
    page.commonButtonClick();
    EXPECT_TRUE(global().isSaving());
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.finished; }, 10000));

    EXPECT_TRUE(owner.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});
    const Json stored = notesTitled("Saved from the form");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]["noteBody"], "typed");
}

TEST_F(FormSaveTest, InvalidFormSendsNothingAndKeepsSaveEnabled)
{
    NotesOwner owner;
    CommonAreaController& page = openPage(owner, u"NEW"_s, QString());
    page.commonButtonClick();
    EXPECT_EQ(owner.sent, 0);
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(page.form()->field(u"noteTitle"_s)->errorText(), u"This is Required"_s);
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
}

TEST_F(FormSaveTest, ServerFailureKeepsTheFormOpenWithItsValues)
{
    NotesOwner owner;
    CommonAreaController& page = openPage(owner, u"NEW"_s);
    QPointer<CommonAreaController> guard(&page);
    page.form()->field(u"noteTitle"_s)->edit(u"Refused note"_s);
    client_->control({{"action", "fail"}, {"operation", "common/insertOne"}, {"status", 400},
                      {"message", "ValidationError: Title taken"}});
    page.commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.finished; }, 10000));

    EXPECT_FALSE(owner.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/common-area"_s);
    ASSERT_TRUE(guard);
    EXPECT_EQ(guard->form()->field(u"noteTitle"_s)->value().toString(), u"Refused note"_s);
    EXPECT_TRUE(notesTitled("Refused note").empty());

    // The same form saves once the server accepts again.
    guard->commonButtonClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.finished && owner.reply; }, 10000));
    EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});
    EXPECT_FALSE(global().isSaving());
}

TEST_F(FormSaveTest, ALateSuccessLeavesThePageTheUserMovedOnToAlone)
{
    NotesOwner owner;
    CommonAreaController& page = openPage(owner, u"NEW"_s);
    page.form()->field(u"noteTitle"_s)->edit(u"Late note"_s);
    client_->control({{"action", "delay"}, {"operation", "common/insertOne"}, {"ms", 600}});
    page.commonButtonClick();
    // The user leaves the form and opens another page before the reply arrives.
    Navigator::instance().back();
    Navigator::instance().push(u"/print"_s);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.finished; }, 10000));

    EXPECT_TRUE(owner.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().routes(), (QStringList{u"/dashboard"_s, u"/print"_s}));
    EXPECT_EQ(notesTitled("Late note").size(), 1u);
}

TEST_F(FormSaveTest, ConfirmedDeleteSoftDeletesAndClosesOnlyTheFormPage)
{
    const auto inserted = client_->api(
        "common/insertOne", {{"useModel", "GeneralNote"}, {"useData", {{"noteTitle", "Doomed"}}}}, token_);
    const std::string id = inserted.data().value("_id", std::string());
    ASSERT_FALSE(id.empty());

    NotesOwner owner;
    owner.editReference = QString::fromStdString(id);
    CommonAreaController& page = openPage(owner, u"EDIT"_s, u"Doomed"_s);
    EXPECT_EQ(page.pageTitle(), u"Edit Doomed"_s);
    EXPECT_TRUE(page.deleteVisible());

    // "Cancel" does nothing.
    page.askDelete();
    ASSERT_TRUE(DialogService::instance().isOpen());
    EXPECT_EQ(DialogService::instance().title(), u"Are you sure?"_s);
    EXPECT_EQ(DialogService::instance().message(), u"You won't be able to revert this!"_s);
    EXPECT_EQ(DialogService::instance().actionText(), u"Delete"_s);
    DialogService::instance().answer(DialogService::instance().requestId(), false);
    QTest::qWait(50);
    EXPECT_EQ(owner.sent, 0);

    page.askDelete();
    DialogService::instance().answer(DialogService::instance().requestId(), true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return owner.finished; }, 10000));
    EXPECT_TRUE(owner.reply.has_value());
    EXPECT_FALSE(global().isSaving());
    EXPECT_EQ(Navigator::instance().routes(), QStringList{u"/dashboard"_s});
    const auto stored = client_->api("common/getOne", {{"useModel", "GeneralNote"}, {"useWhere", {{"_id", id}}}}, token_);
    EXPECT_EQ(stored.data().value("status", -1), 0) << stored.body.toStdString();
}

TEST_F(FormSaveTest, OpeningWithoutArgumentsClosesThePage)
{
    Navigator::instance().push(u"/common-area"_s);
    ControllerRegistry::instance().find<CommonAreaController>();
    ASSERT_TRUE(QTest::qWaitFor([] { return Navigator::instance().depth() == 1; }, 2000));
    EXPECT_EQ(Navigator::instance().currentRoute(), u"/dashboard"_s);
}

} // namespace
