#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>

// The patient register's search row: a first text, the patient field that a second text is matched against,
// and that second text. The chosen field is kept in the main store under "additionalSearchPattern" and read
// back when the search is made ("memberContact" when none is stored).
class PatternSearch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Pattern searches belong to list controllers")
    Q_PROPERTY(QString firstSearchText READ firstSearchText WRITE setFirstSearchText NOTIFY changed)
    Q_PROPERTY(QString searchPattern READ searchPattern WRITE setSearchPattern NOTIFY changed)
    Q_PROPERTY(QString secondSearchText READ secondSearchText WRITE setSecondSearchText NOTIFY changed)
    // The fields to search by, in order: {"value": patient field, "label"}.
    Q_PROPERTY(QVariantList options READ options CONSTANT)
public:
    explicit PatternSearch(QObject* parent = nullptr);

    QString firstSearchText() const { return firstSearchText_; }
    void setFirstSearchText(const QString& text);
    QString searchPattern() const { return searchPattern_; }
    // Also stores the choice.
    void setSearchPattern(const QString& field);
    QString secondSearchText() const { return secondSearchText_; }
    void setSecondSearchText(const QString& text);
    static QVariantList options();
    // The field itself when it is one of the options, else "memberContact" (a store edited by hand never
    // searches another field).
    static QString offered(const QString& field);

signals:
    void changed();

private:
    QString firstSearchText_;
    QString searchPattern_;
    QString secondSearchText_;
};
