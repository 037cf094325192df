#include "app_pages.h"

#include "controller_registry.h"

#include <algorithm>

namespace {

// Screens whose pages are not built yet open this page.
const QString placeholderPage = QStringLiteral("PlaceholderView");

const QStringList& builtPages()
{
    static const QStringList pages{QStringLiteral("SplashView"), QStringLiteral("CommonAreaView"),
        QStringLiteral("DashboardView"), QStringLiteral("HomePageView"), QStringLiteral("LoginControlsView"),
        QStringLiteral("WalkthroughView"), QStringLiteral("LoginView"),
        QStringLiteral("AppUpdateView"), QStringLiteral("SignUpInitView"), QStringLiteral("SignUpOtpView"),
        QStringLiteral("SignUpFormView"), QStringLiteral("ForgetInitView"), QStringLiteral("ForgetOtpView"),
        QStringLiteral("ForgetFormView")};
    return pages;
}

} // namespace

AppPages* AppPages::create(QQmlEngine*, QJSEngine*)
{
    return new AppPages;
}

const std::vector<AppPages::Route>& AppPages::routes()
{
    static const std::vector<Route> table{
        {QStringLiteral("/app-update"), QStringLiteral("AppUpdateView")},
        {QStringLiteral("/splash"), QStringLiteral("SplashView")},
        {QStringLiteral("/walkthrough"), QStringLiteral("WalkthroughView")},
        {QStringLiteral("/login"), QStringLiteral("LoginView")},
        {QStringLiteral("/sign-up-init"), QStringLiteral("SignUpInitView")},
        {QStringLiteral("/sign-up-otp"), QStringLiteral("SignUpOtpView")},
        {QStringLiteral("/sign-up-form"), QStringLiteral("SignUpFormView")},
        {QStringLiteral("/forget-init"), QStringLiteral("ForgetInitView")},
        {QStringLiteral("/forget-otp"), QStringLiteral("ForgetOtpView")},
        {QStringLiteral("/forget-form"), QStringLiteral("ForgetFormView")},
        {QStringLiteral("/common-area"), QStringLiteral("CommonAreaView")},
        {QStringLiteral("/print"), QStringLiteral("PrintView")},
        {QStringLiteral("/dashboard"), QStringLiteral("DashboardView")},
        {QStringLiteral("/login-controls"), QStringLiteral("LoginControlsView")},
        {QStringLiteral("/home-page"), QStringLiteral("HomePageView")},
        {QStringLiteral("/pack-payments"), QStringLiteral("PackPaymentsView")},
        {QStringLiteral("/register-enquiry"), QStringLiteral("RegisterEnquiryView")},
        {QStringLiteral("/member-profile"), QStringLiteral("MemberProfileView")},
        {QStringLiteral("/member-accounts"), QStringLiteral("MemberAccountsView")},
        {QStringLiteral("/medicine-patient"), QStringLiteral("MedicinePatientView")},
        {QStringLiteral("/chronic-series"), QStringLiteral("ChronicSeriesView")},
        {QStringLiteral("/clinic-opd"), QStringLiteral("ClinicOpdView")},
        {QStringLiteral("/cabin"), QStringLiteral("CabinView")},
        {QStringLiteral("/clinic-payment"), QStringLiteral("ClinicPaymentView")},
        {QStringLiteral("/clinic-pharmacy"), QStringLiteral("ClinicPharmacyView")},
        {QStringLiteral("/prescription"), QStringLiteral("PrescriptionView")},
        {QStringLiteral("/member-medical-info"), QStringLiteral("MemberMedicalInfoView")},
        {QStringLiteral("/member-timeline"), QStringLiteral("MemberTimelineView")},
        {QStringLiteral("/clinic-print"), QStringLiteral("ClinicPrintView")},
        {QStringLiteral("/opd-register"), QStringLiteral("OpdRegisterView")},
        {QStringLiteral("/materia-medica"), QStringLiteral("MateriaMedicaView")},
        {QStringLiteral("/general-notes"), QStringLiteral("GeneralNotesView")},
        {QStringLiteral("/edit-prescription"), QStringLiteral("EditPrescriptionView")},
        {QStringLiteral("/patient-enquiry"), QStringLiteral("PatientEnquiryView")},
    };
    return table;
}

QUrl AppPages::pageFor(const QString& route)
{
    const auto& table = routes();
    auto it = std::find_if(table.begin(), table.end(), [&](const Route& r) { return r.path == route; });
    if (it == table.end())
        it = std::find_if(table.begin(), table.end(), [](const Route& r) { return r.path == initialRoute; });
    const QString& page = builtPages().contains(it->page) ? it->page : placeholderPage;
    return QUrl(QStringLiteral("qrc:/Mivora/") + page + QStringLiteral(".qml"));
}

bool AppPages::isPlaceholder(const QString& route)
{
    return pageFor(route).fileName() == placeholderPage + QStringLiteral(".qml");
}

Navigator& Navigator::instance()
{
    static Navigator* navigator = new Navigator;
    return *navigator;
}

Navigator* Navigator::create(QQmlEngine*, QJSEngine*)
{
    Navigator* navigator = &instance();
    QQmlEngine::setObjectOwnership(navigator, QQmlEngine::CppOwnership);
    return navigator;
}

Navigator::Page Navigator::makePage(const QString& route, const QVariant& arguments, bool dialog)
{
    return Page{nextId_++, route, arguments, dialog};
}

void Navigator::push(const QString& route, const QVariant& arguments)
{
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    emit pushRequested(AppPages::pageFor(route).toString());
}

void Navigator::replace(const QString& route, const QVariant& arguments)
{
    if (!stack_.empty()) {
        leave(stack_.back());
        stack_.pop_back();
    }
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    emit replaceRequested(AppPages::pageFor(route).toString());
    flushLeft();
}

void Navigator::replaceAll(const QString& route, const QVariant& arguments)
{
    while (!stack_.empty()) {
        leave(stack_.back());
        stack_.pop_back();
    }
    stack_.push_back(makePage(route, arguments));
    emit stackChanged();
    emit replaceAllRequested(AppPages::pageFor(route).toString());
    flushLeft();
}

void Navigator::back()
{
    if (stack_.size() <= 1)
        return;
    leave(stack_.back());
    stack_.pop_back();
    emit stackChanged();
    emit backRequested();
    flushLeft();
}

quint64 Navigator::openDialog()
{
    stack_.push_back(makePage(QString(), {}, true));
    return stack_.back().id;
}

void Navigator::closeDialog(quint64 id)
{
    const auto it = std::find_if(stack_.begin(), stack_.end(), [id](const Page& p) { return p.id == id; });
    if (it == stack_.end())
        return;
    left_.push_back(it->id);
    stack_.erase(it);
    // A dialog has no exit transition to wait for.
    ControllerRegistry::instance().disposePage(id);
    left_.erase(std::remove(left_.begin(), left_.end(), id), left_.end());
}

QString Navigator::currentRoute() const
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (!it->dialog)
            return it->route;
    }
    return {};
}

QStringList Navigator::routes() const
{
    QStringList out;
    for (const Page& page : stack_) {
        if (!page.dialog)
            out << page.route;
    }
    return out;
}

quint64 Navigator::currentPageId() const
{
    return stack_.empty() ? 0 : stack_.back().id;
}

QVariant Navigator::currentArguments() const
{
    return stack_.empty() ? QVariant() : stack_.back().arguments;
}

void Navigator::attachView(const QString& initialRoute)
{
    viewAttached_ = true;
    if (stack_.empty()) {
        stack_.push_back(makePage(initialRoute, {}));
        emit stackChanged();
    }
}

void Navigator::viewSettled()
{
    const auto left = std::exchange(left_, {});
    for (quint64 id : left)
        ControllerRegistry::instance().disposePage(id);
}

void Navigator::leave(const Page& page)
{
    left_.push_back(page.id);
}

void Navigator::flushLeft()
{
    if (!viewAttached_)
        viewSettled();
}

void Navigator::reset()
{
    stack_.clear();
    left_.clear();
    viewAttached_ = false;
}
