/*
 * Keeps one notice per form, as a direct child that show and drop find by type. The constructor
 * copies the words, listens to each field's error text and holds a single banner, whose id every
 * later reword and release uses. Each field change may shorten the list and the banner with it.
 * The destructor releases the banner and may hold a parting one.
 */
#include "not_saved_notice.h"

#include "banner_service.h"
#include "form_model.h"

void NotSavedNotice::show(FormModel& form, const QString& lead, const std::vector<Words>& words, QString partingLead)
{
    // New words take the place of the old ones: nothing is left behind.
    if (auto* old = form.findChild<NotSavedNotice*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Without a parting lead the destructor holds no parting banner, so replacing words leaves
        // none behind.
        old->partingLead_.clear();
        delete old;
    }
    if (words.empty()) {
        common_widgets::myMaterialBanner(lead, u"warning");
        return;
    }
    new NotSavedNotice(form, lead, std::move(partingLead), words);
    if (FormField* first = words.front().field)
        emit first->revealRequested();
}

void NotSavedNotice::drop(FormModel* form)
{
    // The parting lead stays set here, unlike in show, so words still held can leave their parting
    // banner.
    if (form)
        delete form->findChild<NotSavedNotice*>(QString(), Qt::FindDirectChildrenOnly);
}

NotSavedNotice::NotSavedNotice(FormModel& form, QString lead, QString partingLead, const std::vector<Words>& words)
    : QObject(&form)
    , lead_(std::move(lead))
    , partingLead_(std::move(partingLead))
{
    for (const Words& word : words) {
        if (!word.field)
            continue;
        held_.push_back({word.field, word.told, word.sentence, word.parting});
        connect(word.field, &FormField::errorTextChanged, this, [this, field = word.field] { fieldChanged(field); });
    }
    banner_ = BannerService::instance().hold(BannerService::Kind::Warning, bannerText());
}

NotSavedNotice::~NotSavedNotice()
{
    BannerService::instance().release(banner_);
    if (partingLead_.isEmpty() || held_.empty())
        return;
    // Left with a change still to apply: the words stay behind the form.
    QString text = partingLead_ + u'.';
    for (const Held& held : held_) {
        if (!held.parting.isEmpty())
            text += u' ' + held.parting;
    }
    BannerService::instance().hold(BannerService::Kind::Warning, text);
}

void NotSavedNotice::fieldChanged(FormField* field)
{
    const auto before = held_.size();
    // A change signal that leaves the text equal to `told` keeps the entry.
    std::erase_if(held_, [field](const Held& held) { return held.field == field && field->errorText() != held.told; });
    if (held_.size() == before)
        return;
    if (held_.empty()) {
        // No field says it any more.
        deleteLater();
        // The deletion waits because this runs inside the field's own signal; the banner goes at
        // once.
        BannerService::instance().release(banner_);
        return;
    }
    BannerService::instance().reword(banner_, bannerText());
}

QString NotSavedNotice::bannerText() const
{
    QString text = lead_ + u'.';
    for (const Held& held : held_)
        text += u' ' + held.sentence;
    return text;
}
