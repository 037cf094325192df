// The words a form leaves after a change it could not save: one warning banner for them all, gone with the last
// field's words, and a parting banner only for a form left while words of a change still to apply show.

#include "banner_service.h"
#include "form_model.h"
#include "not_saved_notice.h"
#include "timer_source.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// The field's own words, then the notice over them, as a form shows what was stored.
NotSavedNotice::Words told(FormField& field, const QString& stored)
{
    field.tell(u"Stored: "_s + stored + u". Press Save to apply yours."_s);
    return {&field, field.errorText(), u"Stored: "_s + stored + u'.', u"Yours were not applied."_s};
}

void deleteLaterNow()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(NotSavedNoticeTest, OneBannerWhateverTheTimesItIsShownAndPartingWordsOnlyWhileWordsShow)
{
    BannerService& banners = BannerService::instance();
    banners.reset();
    const int before = 0;
    {
        FormModel form;
        FormField& address = form.add(u"memberAddress"_s, FormField::Kind::Text);
        int revealed = 0;
        QObject::connect(&address, &FormField::revealRequested, [&] { ++revealed; });

        NotSavedNotice::show(form, u"Saved Before Your Change"_s, {told(address, u"Old Street"_s)}, u"Not applied"_s);
        EXPECT_EQ(banners.heldCount(), before + 1);
        EXPECT_EQ(revealed, 1);
        // Shown again in place of the first: still one banner, and none left behind by the first.
        NotSavedNotice::show(form, u"Saved Before Your Change"_s, {told(address, u"Old Street"_s)}, u"Not applied"_s);
        EXPECT_EQ(banners.heldCount(), before + 1);
        EXPECT_EQ(revealed, 2);

        // The person edits the field: its words go, and with the last of them the banner; nothing is left behind.
        address.edit(u"New Street"_s);
        deleteLaterNow();
        EXPECT_EQ(banners.heldCount(), before);
    }
    deleteLaterNow();
    EXPECT_EQ(banners.heldCount(), before);

    // A form left while its words show leaves the parting banner, until it is released.
    auto form = std::make_unique<FormModel>();
    FormField& address = form->add(u"memberAddress"_s, FormField::Kind::Text);
    NotSavedNotice::show(*form, u"Saved Before Your Change"_s, {told(address, u"Old Street"_s)}, u"Not applied"_s);
    form.reset();
    deleteLaterNow();
    EXPECT_EQ(banners.heldCount(), before + 1);
    banners.withdraw(BannerService::Kind::Warning, u"Not applied. Yours were not applied."_s);
    EXPECT_EQ(banners.heldCount(), before);
    banners.reset();
}

// The banner says what each field still concerned says, and loses a field's sentence once its words go.
TEST(NotSavedNoticeTest, TheBannerLosesTheSentenceOfAFieldDealtWith)
{
    BannerService& banners = BannerService::instance();
    banners.reset();
    mivora::ManualTimerSource clock;
    mivora::TimerSource::install(&clock);
    {
        FormModel form;
        FormField& address = form.add(u"memberAddress"_s, FormField::Kind::Text);
        FormField& city = form.add(u"memberCity"_s, FormField::Kind::Text);
        NotSavedNotice::show(
            form, u"Saved Before Your Change"_s, {told(address, u"Old Street"_s), told(city, u"Ludhiana"_s)});
        clock.advance(BannerService::showDelay);
        EXPECT_EQ(banners.message().toStdString(), "Saved Before Your Change. Stored: Old Street. Stored: Ludhiana.");
        address.edit(u"New Street"_s);
        EXPECT_EQ(banners.message().toStdString(), "Saved Before Your Change. Stored: Ludhiana.");
    }
    deleteLaterNow();
    mivora::TimerSource::install(nullptr);
    banners.reset();
}
