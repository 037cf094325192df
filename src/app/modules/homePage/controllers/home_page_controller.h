#pragma once

#include "controller.h"
#include "dashboard_data.h"

#include <QCoro/QCoroTask>

#include <QQmlEngine>
#include <QVariantList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace home_figures {

// One bar of the visits chart: its label ("05-Mar") and height.
struct Bar {
    QString label;
    std::int64_t count = 0;
    friend bool operator==(const Bar&, const Bar&) = default;
};

// The bars of the chart: entries 1 to 7 of a list of at least eight; a shorter list is drawn whole, as sent.
// Empty when the drawn counts add up to less than 1.
std::vector<Bar> chartBars(const std::vector<mivora::VisitGraph>& visits);

} // namespace home_figures

// The home page: the day's figures the server computes and the visits chart.
class HomePageController : public Controller {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Found in the registry")
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool hasData READ hasData NOTIFY changed)
    Q_PROPERTY(bool isAllowed READ isAllowed NOTIFY changed)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(QVariantList chartBars READ chartBarsView NOTIFY changed)
    Q_PROPERTY(int chartMax READ chartMax NOTIFY changed)
    Q_PROPERTY(QString supportChat READ supportChat CONSTANT)
public:
    HomePageController();

    void onInit() override;
    // The figures again.
    void refresh() override { startFetch(); }

    // The figures request; failures leave the last figures in place.
    QCoro::Task<> fetchDataTab1();
    // The same, not awaited.
    Q_INVOKABLE void startFetch();
    Q_INVOKABLE void openSupportChat();

    bool isLoading() const { return isLoading_; }
    bool hasData() const { return dashboardData_.has_value(); }
    // A page control that refuses the home screen hides its figures.
    bool isAllowed() const;
    // The five cards: {title, value, family, glyph}.
    QVariantList cards() const;
    QVariantList chartBarsView() const;
    int chartMax() const;
    QString supportChat() const;
    const std::optional<mivora::DashboardData>& dashboardData() const { return dashboardData_; }

signals:
    void changed();

private:
    bool isLoading_ = false;
    std::optional<mivora::DashboardData> dashboardData_;
};
