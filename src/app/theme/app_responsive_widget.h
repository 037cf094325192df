#pragma once

#include <QObject>
#include <QQmlEngine>

// Width classes of the application's window, in logical pixels. Lower bounds are inclusive, upper bounds
// exclusive; the classes overlap and leave gaps. The root view keeps `windowWidth` current; C++ asks the
// static predicates, QML binds to the properties of the `Responsive` singleton. The layout switch with a
// mobile and a desktop child is the QML type `AppResponsiveWidget`.
class AppResponsiveWidget : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Responsive)
    QML_SINGLETON
    Q_PROPERTY(double windowWidth READ windowWidth WRITE setWindowWidth NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isMiniScreen READ miniScreen NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isSmallScreen READ smallScreen NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isMobile READ mobile NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isTablet READ tablet NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isDesktop READ desktop NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isLargeScreen READ largeScreen NOTIFY windowWidthChanged)
    Q_PROPERTY(bool isExtraLargeScreen READ extraLargeScreen NOTIFY windowWidthChanged)
public:
    static AppResponsiveWidget& instance();
    static AppResponsiveWidget* create(QQmlEngine*, QJSEngine*);

    static bool isMiniScreen(double width) { return width < 340; }
    static bool isSmallScreen(double width) { return width >= 340 && width < 576; }
    static bool isMobile(double width) { return width < 768; }
    static bool isTablet(double width) { return width >= 768 && width < 960; }
    static bool isDesktop(double width) { return width >= 960; }
    static bool isLargeScreen(double width) { return width >= 1140 && width < 1400; }
    static bool isExtraLargeScreen(double width) { return width >= 1400; }

    // The same, for the window's width now.
    static bool isMiniScreen() { return isMiniScreen(instance().windowWidth()); }
    static bool isSmallScreen() { return isSmallScreen(instance().windowWidth()); }
    static bool isMobile() { return isMobile(instance().windowWidth()); }
    static bool isTablet() { return isTablet(instance().windowWidth()); }
    static bool isDesktop() { return isDesktop(instance().windowWidth()); }
    static bool isLargeScreen() { return isLargeScreen(instance().windowWidth()); }
    static bool isExtraLargeScreen() { return isExtraLargeScreen(instance().windowWidth()); }

    // The layout switch's choice for the width its parent gives it.
    Q_INVOKABLE bool showsDesktop(double width) const { return isDesktop(width); }

    double windowWidth() const { return windowWidth_; }
    void setWindowWidth(double width);

signals:
    void windowWidthChanged();

private:
    AppResponsiveWidget() = default;
    bool miniScreen() const { return isMiniScreen(windowWidth_); }
    bool smallScreen() const { return isSmallScreen(windowWidth_); }
    bool mobile() const { return isMobile(windowWidth_); }
    bool tablet() const { return isTablet(windowWidth_); }
    bool desktop() const { return isDesktop(windowWidth_); }
    bool largeScreen() const { return isLargeScreen(windowWidth_); }
    bool extraLargeScreen() const { return isExtraLargeScreen(windowWidth_); }

    double windowWidth_ = 1280;
};
