#include "prescription_controller.h"

#include "app_pages.h"
#include "app_responsive_widget.h"
#include "appointment.h"
#include "banner_service.h"
#include "basic_api_provider.h"
#include "cabin_controller.h"
#include "controller_registry.h"
#include "controller_utils.h"
#include "date_time_handler.h"
#include "dialog_service.h"
#include "form_actions.h"
#include "global_controller.h"
#include "list_utils.h"
#include "media_uploads.h"
#include "member_media.h"
#include "member_profile_controller.h"
#include "money_rules.h"
#include "number_format.h"
#include "shared_operations.h"
#include "snack_bar_service.h"
#include "variant_list_model.h"
#include "whole_rules.h"

#include <QDateTime>
#include <QPointer>
#include <QTimer>

using mivora::Json;
using namespace Qt::StringLiterals;

namespace {

using controller_utils::itemsOf;
using controller_utils::liveGlobal;
using controller_utils::text;

// Searchable options ({id, mainValue, subText, ...}) as the form's choices: the abbreviation is the second line
// and is searched with the name.
QVariantList choicesOf(const VariantListModel* model)
{
    QVariantList items;
    if (!model)
        return items;
    for (const QVariantMap& row : model->rows()) {
        QVariantMap item = dropDownItem(row.value(u"id"_s).toString(), row.value(u"mainValue"_s).toString());
        item.insert(u"subText"_s, row.value(u"subText"_s).toString());
        items.append(item);
    }
    return items;
}

// The reply's "data"; null when it has none.
Json dataOf(const Json& reply)
{
    const auto found = reply.is_object() ? reply.find("data") : reply.end();
    return reply.is_object() && found != reply.end() ? *found : Json();
}

QString nowClock()
{
    return date_time_handler::customGetOnlyTime(mivora::DateTime::fromQDateTime(date_time_handler::now()));
}

} // namespace

PrescriptionController::PrescriptionController()
    : PrescriptionController(false)
{
}

PrescriptionController::PrescriptionController(bool editsStoredVisit)
    : ListController(4)
    , editsStoredVisit_(editsStoredVisit)
    , form_(new FormModel(this))
{
    if (GlobalController* g = liveGlobal()) {
        connect(g, &GlobalController::isSavingChanged, this, &PrescriptionController::isBusyChanged);
        connect(g, &GlobalController::isSavingChanged, this, &PrescriptionController::canSaveChanged);
    }
}

PrescriptionController::~PrescriptionController() = default;

void PrescriptionController::onInit()
{
    ListController::onInit();
    tab(prescription_rules::historyList)->setDataModel(rowDecoder(&mivora::appointment::appointmentFromJson));
    for (int list = 0; list < 4; ++list) {
        if (list != prescription_rules::historyList)
            tab(list)->setDataModel(rowDecoder(&mivora::member_media::memberMediaFromJson));
        tab(list)->setQuery(prescription_rules::listQuery(list));
        tab(list)->pageSize = prescription_rules::listPageSize;
    }
    tabItems_ = prescription_rules::tabTitles(AppResponsiveWidget::isDesktop());
    emit tabItemsChanged();
    const auto read = prescription_rules::readArguments(arguments().toMap());
    if (!read) {
        // Opened without its patient: back, once the page has arrived.
        QTimer::singleShot(0, this, [this] {
            const QString route = editsStoredVisit_ ? u"/edit-prescription"_s : u"/prescription"_s;
            if (!isClosed() && Navigator::instance().currentRoute() == route)
                Navigator::instance().back();
        });
        return;
    }
    arguments_ = *read;
    GlobalController* g = liveGlobal();
    if (g) {
        g->setSaving(false);
        if (g->businessInfo())
            chargeDaysMultiple_ = prescription_rules::chargeDaysMultiple(*g->businessInfo());
    }
    buildForm();
    if (g)
        g->setInnerFormKey(form_);
    fetchInitData(); // not awaited
}

void PrescriptionController::onClose()
{
    GlobalController* g = liveGlobal();
    if (g && g->isSaving() && isPageLoading_) {
        ListController::onClose();
        return;
    }
    if (g && g->innerFormKey() == form_)
        g->setInnerFormKey(nullptr);
    const int queueTab = arguments_.entryType == u"Cabin"_s ? 0 : (arguments_.entryType == u"Cabin Case"_s ? 1 : -1);
    if (queueTab >= 0) {
        auto& registry = ControllerRegistry::instance();
        if (!registry.isLive<CabinController>())
            registry.registerLazy<CabinController>();
        common_utils::resetThenFetchNewData(&registry.find<CabinController>(), queueTab, u"server"_s); // not awaited
    }
    ListController::onClose();
}

void PrescriptionController::buildForm()
{
    GlobalController* g = liveGlobal();
    const bool hideSachit = !editsStoredVisit_ && g && g->businessInfo() && g->businessInfo()->hideSachit;
    const int multiple = chargeDaysMultiple_;
    using Kind = FormField::Kind;
    FormField& medicine = form_->add(u"cabinMedicine"_s, Kind::SearchableDropDown, u"Cabin Medicine"_s)
                              .hintText(u"Select Cabin Medicine"_s)
                              .choices(choicesOf(g ? g->cabinMedicineOptions() : nullptr))
                              .withClear()
                              .inPart(3);
    form_->add(u"cabinPotency"_s, Kind::Text, u"Cabin Potency"_s).hintText(u"-"_s).wordsCapitalised().inPart(3);
    form_->add(u"cabinPosology"_s, Kind::DropDown, u"Cabin Posology"_s)
        .choices(itemsOf(g ? g->cabinPosologyItems() : nullptr))
        .withClear()
        .inPart(3);
    medicine.onChange([form = QPointer<FormModel>(form_)](FormField& field) {
        if (form && !field.text().isEmpty()) {
            if (FormField* potency = form->field(u"cabinPotency"_s))
                emit potency->focusRequested();
        }
    });
    FormField& sachit = form_->add(u"sachitMedicine"_s, Kind::Text, u"Sachit Medicine"_s).hintText(u"-"_s).inPart(3);
    FormField& count = form_->add(u"noOfSachit"_s, Kind::Text, u"No Of Sachit"_s).hintText(u"-"_s).inPart(3);
    FormField& sachitPosology = form_->add(u"sachitPosology"_s, Kind::DropDown, u"Sachit Posology"_s)
                                    .choices(itemsOf(g ? g->sachitPosologyItems() : nullptr))
                                    .withClear()
                                    .inPart(3);
    if (hideSachit) {
        sachit.hidden();
        count.hidden();
        sachitPosology.hidden();
    }
    form_->add(u"vialMedicine"_s, Kind::Text, u"Vial Medicine"_s)
        .hintText(u"-"_s)
        .rules({form_validators::required()})
        .inPart(3);
    form_->add(u"vialRepeat"_s, Kind::DropDown, u"Vial Repetition"_s)
        .choices(itemsOf(g ? g->vialRepetitionItems() : nullptr))
        .rules({form_validators::required()})
        .inPart(3);
    form_->add(u"vialDays"_s, Kind::Number, prescription_rules::vialDaysLabel(multiple))
        .hintText(u"-"_s)
        .digits()
        .rules({form_validators::numeric(), form_validators::required(), form_rules::wholeIn(u"vialDays"),
            form_validators::custom([multiple](const QVariant& value) {
                return prescription_rules::vialDaysFailure(value.toString(), multiple);
            })})
        .inPart(3);
    form_->add(u"appNote"_s, Kind::Text, u"Medicine Note"_s);
    form_->add(u"visitDetails"_s, Kind::MultiLine, u"Visit Details"_s).lineCount(4);
    form_->add(u"complaints"_s, Kind::MultiLine, u"Patient Complaints"_s)
        .lineCount(12)
        .onChange([this](FormField& field) {
            complaintsText_ = field.text();
            emit complaintsTextChanged();
        });
    form_->add(u"giveCaseApp"_s, Kind::CheckBox, u"Give Case Appointment"_s).initial(false).hidden();
    form_->add(u"history"_s, Kind::MultiLine, u"Medical History"_s)
        .lineCount(12)
        .hidden()
        .onChange([this](FormField& field) {
            historyText_ = field.text();
            emit historyTextChanged();
        });
    // Labelled by the pricing once the visit is read.
    form_->add(u"priceValue"_s, Kind::Number, QString())
        .hintText(u"-"_s)
        .unlabelledName(u"Consultation Charges"_s)
        .initial(u"0"_s)
        .rules(form_rules::amount());
    // A day price of -1 leaves the patient on the type's daily rate.
    form_->add(u"dayPrice"_s, Kind::Number, u"Medicine Charges"_s)
        .hintText(u"-"_s)
        .initial(u"0"_s)
        .rules(form_rules::dayPrice());
    form_->add(u"discount"_s, Kind::Number, u"Medicine Discount Percent (%)"_s)
        .hintText(u"-"_s)
        .initial(u"0"_s)
        .rules(form_rules::percent());
}

QCoro::Task<> PrescriptionController::fetchInitData()
{
    QPointer<PrescriptionController> self(this);
    Json reply;
    try {
        reply = co_await BasicApiProvider::jsonApi(
            u"common/getOne"_s, u"POST"_s, prescription_rules::patientBody(arguments_.useProfileId), true);
        if (!self || self->isClosed())
            co_return;
        patient_ = mivora::MemberInfo::fromJson(dataOf(reply));
    } catch (const std::exception&) {
        if (self && !self->isClosed())
            Navigator::instance().back(); // the REST client has shown its banner
        co_return;
    }
    profileLinkText_ = patient_->profileLink ? text(*patient_->profileLink) : QString();
    emit profileLinkTextChanged();
    if (FormField* box = form_->field(u"giveCaseApp"_s))
        box->setVisible(patient_->patientType == "ACUTE");
    if (FormField* discount = form_->field(u"discount"_s))
        discount->setValue(common_utils::realText(patient_->discount));
    emit useProfileDataChanged();
    setPageLoading(false);
    co_await openVisitThenLists();
}

void PrescriptionController::retryOpening()
{
    if (!openingFailed_ || !patient_)
        return;
    setOpeningFailed(false);
    openVisitThenLists(); // not awaited
}

QCoro::Task<> PrescriptionController::openVisitThenLists()
{
    QPointer<PrescriptionController> self(this);
    co_await fetchAppData();
    if (!self || self->isClosed())
        co_return;
    if (!visitOpened_) {
        // Without the opened visit the form would be a blank one priced at 0.
        setOpeningFailed(true);
        co_return;
    }
    // The history and writing lists are asked for without waiting; the reports one after the other.
    if (!editsStoredVisit_)
        startFetch(prescription_rules::historyList, u"init"_s);
    startFetch(prescription_rules::writingList, u"init"_s);
    co_await fetchData(prescription_rules::beforeList, u"init"_s);
    if (!self || self->isClosed())
        co_return;
    co_await fetchData(prescription_rules::afterList, u"init"_s);
}

QCoro::Task<> PrescriptionController::fetchData(int index, QString reason)
{
    Q_UNUSED(reason)
    TabState* state = tab(index);
    if (!patient_ || !state || !state->moreData() || (editsStoredVisit_ && index == prescription_rules::historyList))
        co_return;
    QPointer<PrescriptionController> self(this);
    co_await api_utils::fetchBodyData(this, index,
        pageBody(index,
            prescription_rules::listConditions(index, QString::fromStdString(patient_->id), arguments_.appointId)));
    if (self && !self->isClosed())
        self->regroup(index);
}

void PrescriptionController::regroup(int list)
{
    MediaGroupRows* groups = list == prescription_rules::beforeList
        ? beforeGroups_
        : (list == prescription_rules::afterList ? afterGroups_ : nullptr);
    if (!groups)
        return;
    const auto rows = tab(list)->rows()->records<mivora::MemberMedia>();
    groups->setMedia(std::vector<mivora::MemberMedia>(rows.begin(), rows.end()));
}

void PrescriptionController::setSelectedIndex(int index)
{
    if (index < 0 || index >= tabItems_.size() || index == upload_->selectedIndex())
        return;
    upload_->setSelectedIndex(index);
    emit selectedIndexChanged();
    FormField* history = form_->field(u"history"_s);
    history->setVisible(index == 1);
    if (index == 1) {
        QTimer::singleShot(300, this, [this] {
            if (selectedIndex() == 1)
                form_->field(u"history"_s)->setValue(historyText_);
        });
    }
}

namespace {

// The most earlier drawings of one writing whose files a new one replaces (the server takes eight).
constexpr qsizetype maxReplacedUploads = 8;

QByteArray writingUploadKey(const QByteArray& drawingKey)
{
    return api_utils::requestKeyOf(u"common/media"_s, QString::fromLatin1(drawingKey));
}

} // namespace

void PrescriptionController::saveWriting(const QByteArray& png)
{
    if (png.isEmpty() || upload_->isSavingSignature())
        return;
    if (writingKey_.isEmpty())
        writingKey_ = api_utils::newRequestKey();
    if (png != drawing_) {
        // Changed after a failed save: the earlier drawing's file, if it was stored, is replaced by this one.
        if (!drawingKey_.isEmpty())
            replacedUploads_.append(writingUploadKey(drawingKey_));
        while (replacedUploads_.size() > maxReplacedUploads)
            replacedUploads_.removeFirst();
        drawing_ = png;
        drawingKey_ = api_utils::newRequestKey();
        upload_->setWritingImageName(QString());
    }
    if (!upload_->writingImageName().isEmpty()) {
        // Its file is stored; only its record is missing.
        upload_->setSavingSignature(true);
        recordWriting(); // not awaited
        return;
    }
    common_utils::uploadWriting(upload_, png, writingUploadKey(drawingKey_), replacedUploads_); // not awaited
}

void PrescriptionController::saveWritingData()
{
    recordWriting(); // not awaited
}

QCoro::Task<> PrescriptionController::recordWriting()
{
    QPointer<PrescriptionController> self(this);
    const QString name = upload_->writingImageName();
    if (name.isEmpty() || !patient_) {
        common_widgets::myMaterialBanner(u"Media File is Required"_s, u"error");
        upload_->setSavingSignature(false);
        co_return;
    }
    const Json body = prescription_rules::mediaInsertBody(
        name, QString::fromStdString(patient_->id), u"Writing"_s, date_time_handler::myTodayDate());
    const QByteArray key = api_utils::requestKeyOf(u"media"_s, QString::fromLatin1(writingKey_));
    const bool replacing = !replacedUploads_.isEmpty();
    bool recorded = false;
    try {
        // A file that replaced an earlier drawing's is recorded already where that drawing was.
        if (replacing) {
            const Json found = co_await BasicApiProvider::jsonApi(
                u"common/getOne"_s, u"POST"_s, prescription_rules::mediaOfFileBody(name), true);
            recorded = found.is_object() && found.contains("data") && found["data"].is_object();
        }
        if (!recorded) {
            co_await BasicApiProvider::jsonApi(u"common/insertOne"_s, u"POST"_s, body, true, key);
            recorded = true;
        }
    } catch (const std::exception& failure) {
        // The REST client has shown its banner; the drawing stays on the pad, unless it was recorded before.
        recorded = api_utils::alreadySaved(failure).has_value();
    }
    if (!self || self->isClosed())
        co_return;
    if (recorded) {
        self->drawing_.clear();
        self->drawingKey_.clear();
        self->writingKey_.clear();
        self->replacedUploads_.clear();
        emit self->writingSaved();
        self->upload_->setWritingImageName(QString());
        common_utils::resetThenFetchNewData(self, prescription_rules::writingList, u"server"_s); // not awaited
    }
    self->upload_->setSavingSignature(false);
}

void PrescriptionController::uploadReports()
{
    if (upload_->isFileUploading() || prescription_rules::listOfTab(selectedIndex()) < prescription_rules::beforeList)
        return;
    dynamic_utils::uploadMultipleFile(upload_); // not awaited
}

void PrescriptionController::saveMediaData(const QString& fileName)
{
    recordMedia(fileName, prescription_rules::reportEntryType(upload_->selectedIndex())); // not awaited
}

QCoro::Task<> PrescriptionController::recordMedia(QString fileName, QString entryType)
{
    if (!patient_)
        co_return;
    const Json body = prescription_rules::mediaInsertBody(
        fileName, QString::fromStdString(patient_->id), entryType, date_time_handler::myTodayDate());
    try {
        co_await BasicApiProvider::jsonApi(
            u"common/insertOne"_s, u"POST"_s, body, true, api_utils::requestKeyOf(u"media"_s, fileName));
    } catch (const std::exception&) {
        // the REST client has shown its banner
    }
}

void PrescriptionController::refetchAfterUpload(int index)
{
    common_utils::resetThenFetchNewData(this, index, u"server"_s); // not awaited
}

void PrescriptionController::deleteMedia(int list, const QString& mediaId)
{
    deleteMediaData(list, mediaId); // not awaited
}

QCoro::Task<> PrescriptionController::deleteMediaData(int list, QString mediaId)
{
    if (list < prescription_rules::writingList || list > prescription_rules::afterList || mediaId.isEmpty())
        co_return;
    co_await controller_utils::confirmThenDelete(this, list, prescription_rules::mediaDeleteBody(mediaId));
}

QVariantMap PrescriptionController::historyCard(const QString& recordId) const
{
    const std::string wanted = recordId.toStdString();
    for (const mivora::Appointment& visit :
        tab(prescription_rules::historyList)->rows()->records<mivora::Appointment>()) {
        if (visit.id != wanted)
            continue;
        const GlobalController* g = liveGlobal();
        const auto card = prescription_rules::historyCard(visit, g ? g->doctorList() : std::vector<mivora::StaffInfo>{},
            mivora::DateTime::fromQDateTime(date_time_handler::now()));
        return prescription_rules::historyCardMap(card);
    }
    return {};
}

QString PrescriptionController::mediaDayText(int list, const QString& recordId) const
{
    const TabState* state = list == prescription_rules::historyList ? nullptr : tab(list);
    if (!state)
        return {};
    const auto* medium = state->rows()->recordWithId<mivora::MemberMedia>(recordId);
    return medium ? date_time_handler::peopleDateText(date_time_handler::calendarDayOf(medium->mediaDate)) : QString();
}

void PrescriptionController::editProfileLink()
{
    if (!showsProfileLink())
        return;
    auto* form = new FormModel(this);
    form->add(u"profileLink"_s, FormField::Kind::Text, u"Profile Link"_s)
        .initial(profileLinkText_)
        .rules({form_validators::required()});
    if (profileLinkForm_)
        profileLinkForm_->deleteLater();
    profileLinkForm_ = form;
    emit profileLinkFormChanged();
    QTimer::singleShot(100, this, [this] { emit profileLinkEditorRequested(); });
}

void PrescriptionController::updateProfileLink()
{
    saveProfileLink(); // not awaited
}

QCoro::Task<bool> PrescriptionController::saveProfileLink()
{
    GlobalController* g = liveGlobal();
    if (!patient_ || !profileLinkForm_ || !g || isBusy() || !profileLinkForm_->validate())
        co_return false;
    QPointer<PrescriptionController> self(this);
    const QString link = profileLinkForm_->field(u"profileLink"_s)->text().trimmed();
    g->setSaving(true);
    bool written = false;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/updateOne"_s, u"PUT"_s,
            prescription_rules::profileLinkBody(QString::fromStdString(patient_->id), link), true);
        written = true;
        if (self && !self->isClosed()) {
            self->profileLinkText_ = link;
            self->patient_->profileLink = link.toStdString();
            emit self->profileLinkTextChanged();
            emit self->profileLinkEditorDone();
        }
        common_widgets::myMaterialBanner(reply);
    } catch (const std::exception&) {
        // the REST client has shown its banner; the dialog stays open with the old link kept
    }
    if (GlobalController* after = liveGlobal())
        after->setSaving(false);
    co_return written;
}

QCoro::Task<> PrescriptionController::fetchAppData()
{
    QPointer<PrescriptionController> self(this);
    GlobalController* g = liveGlobal();
    if (!patient_ || !g)
        co_return;
    setPricingRuns(pricingRuns_ + 1);
    const QString staffId = g->staffInfo() ? text(g->staffInfo()->id) : QString();
    const bool oldClinic = g->businessInfo() && g->businessInfo()->isOldClinic;
    prescription_rules::OpenedVisit opened;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"custom/updateCabinVisit"_s, u"POST"_s,
            prescription_rules::openVisitBody(arguments_, staffId, nowClock(), oldClinic), true);
        if (!self || self->isClosed())
            co_return;
        opened = prescription_rules::readOpenedVisit(dataOf(reply));
        visitOpened_ = true;
    } catch (const std::exception&) {
        if (self && !self->isClosed())
            self->setPricingRuns(self->pricingRuns_ - 1);
        co_return; // a failed request has shown its banner; a bad reply leaves the page as it is
    }
    takeNotes(opened);
    const mivora::BusinessInfo clinic = g->businessInfo().value_or(mivora::BusinessInfo{});
    if (opened.previous) {
        const mivora::Appointment& previous = *opened.previous;
        if (!clinic.hideSachit) {
            form_->field(u"sachitMedicine"_s)->setValue(text(previous.sachitMedicine));
            form_->field(u"noOfSachit"_s)->setValue(text(previous.noOfSachit));
            if (previous.sachitPosology)
                form_->field(u"sachitPosology"_s)->setValue(text(previous.sachitPosology->id));
        }
        form_->field(u"vialMedicine"_s)->setValue(text(previous.vialMedicine));
        if (previous.vialRepeat)
            form_->field(u"vialRepeat"_s)->setValue(text(previous.vialRepeat->id));
        form_->field(u"vialDays"_s)->setValue(QString::number(previous.vialDays));
    }
    setCharge(prescription_rules::chargeFor(clinic, *patient_, opened.previous, arguments_.entryType,
        mivora::DateTime::fromQDateTime(date_time_handler::now())));
    showLastDose(opened.lastDose);
    setPricingRuns(pricingRuns_ - 1);
}

void PrescriptionController::takeNotes(const prescription_rules::OpenedVisit& opened)
{
    if (opened.hasNotes) {
        complaintsText_ = opened.complaints;
        historyText_ = opened.history;
        emit complaintsTextChanged();
        emit historyTextChanged();
    }
    if (FormField* complaints = form_->field(u"complaints"_s))
        complaints->setValue(complaintsText_);
}

void PrescriptionController::setCharge(const prescription_rules::Charge& charge)
{
    charge_ = charge;
    form_->field(u"priceValue"_s)->setLabel(charge_.label);
    form_->field(u"priceValue"_s)->setValue(common_utils::realText(charge_.price));
    form_->field(u"dayPrice"_s)->setValue(common_utils::realText(charge_.dayPrice));
    emit chargeChanged();
}

void PrescriptionController::showLastDose(const std::optional<mivora::Appointment>& visit)
{
    if (!visit)
        return;
    if (const auto card = prescription_rules::doseCardOf(*visit)) {
        lastDose_ = {{u"date"_s, card->date}, {u"medicine"_s, card->medicine}, {u"potency"_s, card->potency},
            {u"posology"_s, card->posology}, {u"note"_s, card->note}};
        emit lastDoseChanged();
    }
}

void PrescriptionController::setRubrics(const QStringList& rubrics)
{
    rubricList_ = rubrics.mid(0, maxRubrics);
    emit rubricListChanged();
}

void PrescriptionController::save()
{
    saveFormData(); // not awaited
}

QCoro::Task<> PrescriptionController::saveFormData()
{
    GlobalController* g = liveGlobal();
    if (!g || !patient_ || !canSave() || saving_)
        co_return;
    if (!form_->validate()) {
        emit saveFailed();
        co_return;
    }
    QPointer<PrescriptionController> self(this);
    setOwnSaving(true);
    g->setSaving(true);
    const Json values = form_->values();
    const prescription_rules::SaveBody built = saveBodyOf(values);
    bool saved = false;
    QString storedVisit; // the visit stored before the doctor's change
    bool refusedChange = false;
    if (!built.refusal.isEmpty()) {
        common_utils::refuseSave(form_, built.refusal, built.field);
    } else {
        // What the doctor gave: the same again after a lost reply is the same request, not a second visit.
        const Json input = {{"form", values}, {"rubrics", rubricList_.join(QChar(u'\n')).toStdString()},
            {"complaints", complaintsText_.toStdString()}, {"history", historyText_.toStdString()}};
        const QString operation = u"custom/savePrescription"_s;
        Json body = submission_.bodyFor(operation, input, built.body);
        try {
            const Json reply
                = co_await BasicApiProvider::jsonApi(operation, u"POST"_s, std::move(body), true, submission_.key());
            common_widgets::myMaterialBanner(reply);
            saved = true;
        } catch (const std::exception& failure) {
            // The REST client has shown its banner; the form stays as it was, unless the visit was saved before
            // the doctor's change: then the stored visit's edit opens with the doctor's values (a refusal that
            // names no visit closes the page as after a save, saying the change was not saved).
            if (const auto refused = api_utils::alreadySaved(failure)) {
                saved = true;
                refusedChange = true;
                storedVisit = refused->storedId;
            }
        }
    }
    // The page's own flag first: the screen hears the shared one's change once both are off.
    if (self)
        self->setOwnSaving(false);
    if (GlobalController* after = liveGlobal())
        after->setSaving(false);
    if (!self || self->isClosed())
        co_return;
    if (saved) {
        self->submission_.succeeded();
        // An open patient profile lists the visit as saved.
        auto& registry = ControllerRegistry::instance();
        if (registry.isLive<MemberProfileController>())
            registry.find<MemberProfileController>().fetchInitData(); // not awaited
        if (storedVisit.isEmpty() && refusedChange) {
            // No visit named: nothing to read back; the words stay until the doctor dismisses them.
            co_await common_utils::tellChangeNotSaved(self->form_, {}, {}, {});
            if (!self || self->isClosed())
                co_return;
        }
        if (storedVisit.isEmpty())
            Navigator::instance().back();
        else
            Navigator::instance().replace(u"/edit-prescription"_s, self->storedVisitEdit(storedVisit));
    } else
        emit self->saveFailed();
}

QVariantMap PrescriptionController::storedVisitEdit(const QString& visitId) const
{
    // What the doctor changed on the form, and the rubrics as they stand.
    Json changed = Json::object();
    for (const FormField* field : form_->fields()) {
        if (field->holdsValue() && field->visible() && field->changed())
            changed[field->name().toStdString()] = field->sendValue();
    }
    Json rubrics = Json::array();
    for (const QString& rubric : rubricList_)
        rubrics.push_back(rubric.toStdString());
    const Json kept{{"form", std::move(changed)}, {"rubrics", std::move(rubrics)}};
    return {{u"useProfileId"_s, arguments_.useProfileId}, {u"entryType"_s, u"Edit"_s}, {u"appointId"_s, visitId},
        {prescription_rules::keptChangeKey, QString::fromStdString(kept.dump())}};
}

void PrescriptionController::takeKeptChange()
{
    const QString kept = arguments().toMap().value(prescription_rules::keptChangeKey).toString();
    const Json change = kept.isEmpty() ? Json() : Json::parse(kept.toStdString(), nullptr, false);
    if (!change.is_object())
        return;
    // The stored visit's values of the fields the doctor changed, before the change is put over them.
    Json stored = Json::object();
    QStringList changed;
    if (const auto values = change.find("form"); values != change.end() && values->is_object()) {
        for (const auto& [name, value] : values->items()) {
            if (FormField* field = form_->field(QString::fromStdString(name))) {
                stored[name] = field->sendValue();
                changed << field->name();
                common_utils::putSentValue(*field, value);
            }
        }
    }
    if (const FormField* complaints = form_->field(u"complaints"_s)) {
        complaintsText_ = complaints->text();
        emit complaintsTextChanged();
    }
    if (const FormField* history = form_->field(u"history"_s)) {
        historyText_ = history->text();
        emit historyTextChanged();
    }
    if (const auto rubrics = change.find("rubrics"); rubrics != change.end() && rubrics->is_array()) {
        QStringList list;
        for (const Json& rubric : *rubrics) {
            if (rubric.is_string())
                list << QString::fromStdString(rubric.get<std::string>());
        }
        setRubrics(list);
    }
    common_utils::tellChangeToApply(*form_, stored, changed);
}

prescription_rules::SaveBody PrescriptionController::saveBodyOf(const Json& values) const
{
    const GlobalController* g = liveGlobal();
    const mivora::BusinessInfo clinic = g ? g->businessInfo().value_or(mivora::BusinessInfo{}) : mivora::BusinessInfo{};
    prescription_rules::SaveInput input;
    input.formValues = values;
    input.hideSachit = clinic.hideSachit;
    input.acutePatient = patient_->patientType == "ACUTE";
    input.rubrics = rubricList_;
    input.complaints = complaintsText_;
    input.history = historyText_;
    input.priceHead = charge_.priceHead;
    input.arguments = arguments_;
    input.staffId = g && g->staffInfo() ? text(g->staffInfo()->id) : QString();
    input.patientCategory = text(patient_->patientCategory.id);
    input.patientCabin = text(patient_->cabin);
    input.today = date_time_handler::myTodayDate();
    input.now = nowClock();
    return prescription_rules::saveBody(input);
}

void PrescriptionController::setRubricSearchText(const QString& value)
{
    if (value == rubricSearchText_)
        return;
    rubricSearchText_ = value;
    emit rubricSearchChanged();
    searchRubrics(value); // not awaited
}

QCoro::Task<> PrescriptionController::searchRubrics(QString typed)
{
    const quint64 generation = ++rubricGeneration_;
    if (typed.size() <= 2) {
        rubricSuggestions_.clear();
        emit rubricSuggestionsChanged();
        co_return;
    }
    QPointer<PrescriptionController> self(this);
    QStringList found;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(
            u"custom/searchRubrics"_s, u"POST"_s, prescription_rules::rubricSearchBody(typed), true);
        const Json data = dataOf(reply);
        if (data.is_array()) {
            for (const Json& item : data)
                found << (item.is_string() ? text(item.get<std::string>()) : text(item.dump()));
        }
    } catch (const std::exception&) {
    }
    if (!self || self->isClosed() || generation != self->rubricGeneration_)
        co_return;
    self->rubricSuggestions_ = found;
    emit self->rubricSuggestionsChanged();
}

void PrescriptionController::pickRubric(const QString& rubric)
{
    ++rubricGeneration_;
    rubricSearchText_ = rubric;
    rubricSuggestions_.clear();
    emit rubricSearchChanged();
    emit rubricSuggestionsChanged();
}

void PrescriptionController::addRubric()
{
    const QString rubric = rubricSearchText_.trimmed();
    if (rubric.isEmpty() || rubricList_.size() >= maxRubrics)
        return;
    rubricList_.append(rubric);
    emit rubricListChanged();
    pickRubric(QString());
}

void PrescriptionController::removeRubric(int index)
{
    if (index < 0 || index >= rubricList_.size())
        return;
    rubricList_.removeAt(index);
    emit rubricListChanged();
}

QVariantMap PrescriptionController::useProfileData() const
{
    return patient_ ? patient_->toVariantMap() : QVariantMap();
}

QString PrescriptionController::ageText() const
{
    if (!patient_)
        return {};
    return prescription_rules::ageText(patient_->memberDob.date(), date_time_handler::now().date());
}

QString PrescriptionController::photoAddress() const
{
    if (!patient_ || patient_->profileImage.empty())
        return {};
    try {
        return common_utils::prepareMediaPath(
            QString::fromUtf16(upload_rules::profilePicture), text(patient_->profileImage));
    } catch (const std::exception&) {
        return {};
    }
}

void PrescriptionController::setOwnSaving(bool saving)
{
    if (saving_ == saving)
        return;
    saving_ = saving;
    emit isBusyChanged();
    emit canSaveChanged();
}

bool PrescriptionController::isBusy() const
{
    const GlobalController* g = liveGlobal();
    return saving_ || (g && g->isSaving());
}

bool PrescriptionController::showsProfileLink() const
{
    const GlobalController* g = liveGlobal();
    return !editsStoredVisit_ && g && g->businessInfo() && g->businessInfo()->profileLink;
}

void PrescriptionController::copyPatientInfo()
{
    if (!patient_)
        return;
    const GlobalController* g = liveGlobal();
    const auto& p = *patient_;
    const QString info = text(p.memberName) + u' ' + text(p.memberFavourOf) + u' ' + text(p.memberFavourName)
        + u" \t "_s + text(p.regNo) + u" \n "_s + ageText() + u" \t "_s + text(p.memberAddress) + u" ("_s
        + text(p.memberTehsil) + u" || "_s + text(p.memberDistrict) + u") \n "_s
        + (g && g->businessInfo() ? text(g->businessInfo()->termsConditions) : QString());
    SnackBarService::instance().copyText(info, u"Patient Info Copied"_s);
}

namespace {
QCoro::Task<> openLink(QString address)
{
    try {
        co_await common_utils::launchInBrowser(address);
    } catch (const std::exception&) {
        // a link that cannot be opened opens nothing
    }
}
} // namespace

void PrescriptionController::openProfileLink()
{
    if (prescription_rules::isOpenableLink(profileLinkText_))
        openLink(profileLinkText_); // not awaited
}

void PrescriptionController::setPageLoading(bool loading)
{
    if (loading == isPageLoading_)
        return;
    isPageLoading_ = loading;
    emit isPageLoadingChanged();
    emit canSaveChanged();
}

void PrescriptionController::setOpeningFailed(bool failed)
{
    if (failed == openingFailed_)
        return;
    openingFailed_ = failed;
    emit openingFailedChanged();
    emit canSaveChanged();
}

void PrescriptionController::setPricingRuns(int runs)
{
    const bool was = isPricing();
    pricingRuns_ = std::max(0, runs);
    if (was != isPricing()) {
        emit isPricingChanged();
        emit canSaveChanged();
    }
}

QString PrescriptionController::chronicAction() const
{
    const GlobalController* g = liveGlobal();
    if (!patient_)
        return {};
    const bool offered = g && g->businessInfo() && g->businessInfo()->useChronicSeries;
    switch (prescription_rules::chronicActionFor(patient_->patientType, offered)) {
    case prescription_rules::ChronicAction::Conversion:
        return u"conversion"_s;
    case prescription_rules::ChronicAction::LevelDialog:
        return u"level"_s;
    case prescription_rules::ChronicAction::None:
        break;
    }
    return {};
}

void PrescriptionController::chronicTapped()
{
    const QString action = chronicAction();
    if (action == u"conversion"_s)
        convertToChronic(); // not awaited
    else if (action == u"level"_s)
        emit levelDialogRequested(text(patient_->patientType));
}

void PrescriptionController::chooseChronicLevel(const QString& level)
{
    toggleChronic(level); // not awaited
}

QCoro::Task<> PrescriptionController::convertToChronic()
{
    if (!patient_ || isBusy())
        co_return;
    QPointer<PrescriptionController> self(this);
    const QString question = u"Convert "_s + text(patient_->memberName) + u" to BASIC CHRONIC"_s;
    const bool yes = co_await DialogService::instance().confirm(question, QString(), u"Yes"_s);
    if (!yes || !self || self->isClosed())
        co_return;
    GlobalController* g = liveGlobal();
    if (!g)
        co_return;
    g->setSaving(true);
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"custom/convertToChronic"_s, u"POST"_s,
            prescription_rules::conversionBody(QString::fromStdString(patient_->id)), true);
        mivora::MemberInfo changed = mivora::MemberInfo::fromJson(dataOf(reply));
        common_widgets::myMaterialBanner(reply);
        if (self && !self->isClosed()) {
            self->patient_ = std::move(changed);
            if (FormField* box = self->form_->field(u"giveCaseApp"_s))
                box->setVisible(self->patient_->patientType == "ACUTE");
            emit self->useProfileDataChanged();
            self->fetchAppData(); // not awaited: the visit is opened and priced again
        }
    } catch (const std::exception&) {
        // the REST client has shown its banner; the patient and the prices stay
    }
    if (GlobalController* after = liveGlobal())
        after->setSaving(false);
}

QCoro::Task<bool> PrescriptionController::toggleChronic(QString level)
{
    if (!patient_ || !prescription_rules::isChronicLevel(level) || isBusy())
        co_return false;
    GlobalController* g = liveGlobal();
    if (!g)
        co_return false;
    QPointer<PrescriptionController> self(this);
    g->setSaving(true);
    bool written = false;
    try {
        const Json reply = co_await BasicApiProvider::jsonApi(u"common/updateOne"_s, u"PUT"_s,
            prescription_rules::levelChangeBody(QString::fromStdString(patient_->id), level), true);
        written = true;
        if (self && !self->isClosed()) {
            emit self->levelDialogDone();
            common_widgets::myMaterialBanner(reply);
            self->patient_->patientType = level.toStdString();
            if (FormField* box = self->form_->field(u"giveCaseApp"_s))
                box->setVisible(false);
            emit self->useProfileDataChanged();
        }
    } catch (const std::exception&) {
        // the REST client has shown its banner; the dialog stays open
    }
    if (GlobalController* after = liveGlobal())
        after->setSaving(false);
    co_return written;
}
