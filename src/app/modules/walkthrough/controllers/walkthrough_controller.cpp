/*
 * Keeps the index of the introduction page on show and derives the indicator dots from it;
 * getStarted hands over to the sign-in page.
 */
#include "walkthrough_controller.h"

#include "app_pages.h"
#include "controller_registry.h"
#include "global_controller.h"

using namespace Qt::StringLiterals;

void WalkthroughController::setCurrentPage(int page)
{
    // Out-of-range pages are ignored, not clamped: with 3 pages, 3 and -1 leave the index as it
    // is.
    if (page < 0 || page >= pageCount() || page == currentPage_)
        return;
    currentPage_ = page;
    emit currentPageChanged();
}

// The number of entries must match pageCount(), which bounds setCurrentPage and the dots.
QVariantList WalkthroughController::pages() const
{
    return {
        QVariantMap{{u"image"_s, u"assets/images/sduser.png"_s}, {u"caption"_s, u"Very User \nfriendly"_s}},
        QVariantMap{{u"image"_s, u"assets/images/sdreport.png"_s}, {u"caption"_s, u"Monthly report \n on hand"_s}},
        QVariantMap{{u"image"_s, u"assets/images/sdclip.png"_s}, {u"caption"_s, u"Management made easy"_s}},
    };
}

// With page 1 current the sizes are 6, 9, 6. The list is a snapshot, to be asked for again after
// currentPageChanged.
QVariantList WalkthroughController::buildDotIndicator() const
{
    QVariantList dots;
    for (int index = 0; index < pageCount(); ++index) {
        const bool active = index == currentPage_;
        dots << QVariantMap{{u"active"_s, active}, {u"size"_s, active ? 9 : 6}};
    }
    return dots;
}

void WalkthroughController::getStarted()
{
    if (ControllerRegistry::instance().find<GlobalController>().buttonState() != u"idle")
        return;
    Navigator::instance().replace(u"/login"_s);
}
