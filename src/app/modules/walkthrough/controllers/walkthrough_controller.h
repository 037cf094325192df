#pragma once

#include "controller.h"

#include <QVariantList>

// The three-page introduction before the sign-in page.
class WalkthroughController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage NOTIFY currentPageChanged)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(QVariantList pages READ pages CONSTANT)
public:
    WalkthroughController() = default;

    int currentPage() const { return currentPage_; }
    void setCurrentPage(int page);
    int pageCount() const { return 3; }
    // Each page as {"image", "caption"}.
    QVariantList pages() const;

    // The dots of the page indicator: {"active", "size"} for pages 0, 1 and 2.
    Q_INVOKABLE QVariantList buildDotIndicator() const;
    // "Get Started": opens the sign-in page in place of this one while the shared button is idle.
    Q_INVOKABLE void getStarted();

signals:
    void currentPageChanged();

private:
    int currentPage_ = 0;
};
