#include "not_saved_notice.h"

#include "banner_service.h"
#include "form_model.h"

void NotSavedNotice::show(FormModel& form, const QString& lead, const std::vector<Words>& words)
{
    drop(&form);
    if (words.empty()) {
        common_widgets::myMaterialBanner(lead, u"warning");
        return;
    }
    new NotSavedNotice(form, lead, words);
    if (FormField* first = words.front().field)
        emit first->revealRequested();
}

void NotSavedNotice::drop(FormModel* form)
{
    if (form)
        delete form->findChild<NotSavedNotice*>(QString(), Qt::FindDirectChildrenOnly);
}

NotSavedNotice::NotSavedNotice(FormModel& form, QString lead, const std::vector<Words>& words)
    : QObject(&form)
    , lead_(std::move(lead))
{
    for (const Words& word : words) {
        if (!word.field)
            continue;
        held_.push_back({word.field, word.told, word.sentence});
        connect(word.field, &FormField::errorTextChanged, this, [this, field = word.field] { fieldChanged(field); });
    }
    banner_ = BannerService::instance().hold(BannerService::Kind::Warning, bannerText());
}

NotSavedNotice::~NotSavedNotice()
{
    BannerService::instance().release(banner_);
}

void NotSavedNotice::fieldChanged(FormField* field)
{
    const auto before = held_.size();
    std::erase_if(held_, [field](const Held& held) { return held.field == field && field->errorText() != held.told; });
    if (held_.size() == before)
        return;
    if (held_.empty()) {
        // No field says it any more.
        deleteLater();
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
